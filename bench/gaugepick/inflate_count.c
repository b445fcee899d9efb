/* Preloaded by bench/gaugepick/count: counts the zlib streams a process
 * inflates (the netCDF library's deflate filter begins one per chunk it
 * decompresses) and the bytes they give, and appends one line to the file
 * named by INFLATE_COUNT_FILE when the process ends:
 *
 *     PROGRAM STREAMS BYTES
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <zlib.h>

static atomic_ulong streams, bytes;
/* inflateInit_ may begin its stream through inflateInit2_: counted once. */
static _Thread_local int beginning;

int inflateInit_(z_streamp stream, const char* version, int size)
{
    static int (*real)(z_streamp, const char*, int);
    if (!real) real = (int (*)(z_streamp, const char*, int))dlsym(RTLD_NEXT, "inflateInit_");
    atomic_fetch_add(&streams, 1);
    beginning = 1;
    const int status = real(stream, version, size);
    beginning = 0;
    return status;
}

int inflateInit2_(z_streamp stream, int window_bits, const char* version, int size)
{
    static int (*real)(z_streamp, int, const char*, int);
    if (!real) real = (int (*)(z_streamp, int, const char*, int))dlsym(RTLD_NEXT, "inflateInit2_");
    if (!beginning) atomic_fetch_add(&streams, 1);
    return real(stream, window_bits, version, size);
}

int inflate(z_streamp stream, int flush)
{
    static int (*real)(z_streamp, int);
    if (!real) real = (int (*)(z_streamp, int))dlsym(RTLD_NEXT, "inflate");
    const uLong before = stream->total_out;
    const int status = real(stream, flush);
    atomic_fetch_add(&bytes, stream->total_out - before);
    return status;
}

__attribute__((destructor)) static void report(void)
{
    const char* path = getenv("INFLATE_COUNT_FILE");
    FILE* file = path ? fopen(path, "a") : NULL;
    if (!file) return;
    fprintf(file, "%s %lu %lu\n", program_invocation_short_name, (unsigned long)streams, (unsigned long)bytes);
    fclose(file);
}
