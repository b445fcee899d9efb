// Memory for the large buffers of a run.
//
// A run fills a few hundred megabytes of fresh memory, much of it through
// buffers of the netCDF library that are allocated, freed and allocated
// again for every variable read. With the allocator's defaults each such
// buffer is a new mapping of 4 KiB pages, and on a virtual machine under
// load the tens of thousands of page faults cost more than the work itself.
// Served from one heap advised for transparent huge pages, and kept there
// when freed, the same buffers cost about a twentieth of the faults.
#pragma once

// Call once, before the large buffers are allocated. Where the system does
// not offer huge pages the advice changes nothing.
void prepare_heap_for_large_buffers();
