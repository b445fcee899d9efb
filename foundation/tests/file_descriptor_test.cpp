#include "foundation/file_descriptor.h"

#include "test_support/program_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

// A writer that signals keep interrupting, as a terminal resize or a timer
// would: a blocking write into a full pipe then comes back short, or with
// EINTR before anything went, and the rest must still follow, once and in
// order.
TEST(FileDescriptor, WriteAllFinishesWritesThatSignalsCutShort)
{
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the write returns to its caller
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::string text(std::size_t{8} << 20, '\0');
    for (std::size_t k = 0; k < text.size(); ++k) text[k] = static_cast<char>('a' + k % 23);
    std::atomic<bool> done{false};
    bool written = false;
    std::thread writer([&] {
        written = Common::write_all(ends[1], text);
        ::close(ends[1]);
        done = true;
    });
    std::string received;
    std::vector<char> buffer(16384);
    for (;;) {
        if (!done) pthread_kill(writer.native_handle(), SIGUSR1);
        const ssize_t count = ::read(ends[0], buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        received.append(buffer.data(), static_cast<std::size_t>(count));
    }
    writer.join();
    ::close(ends[0]);
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_TRUE(written);
    EXPECT_EQ(received.size(), text.size());
    EXPECT_TRUE(received == text);
}

TEST(FileDescriptor, WriteAllFailsWithTheSystemsReason)
{
    test_support::Scratch_directory scratch;
    test_support::write_file(scratch / "read_only", "kept");
    Common::File_descriptor file(::open((scratch / "read_only").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(file.is_open());
    errno = 0;
    EXPECT_FALSE(Common::write_all(file.get(), "more"));
    EXPECT_EQ(errno, EBADF);
    EXPECT_TRUE(Common::write_all(file.get(), ""));
    EXPECT_EQ(test_support::read_file(scratch / "read_only"), "kept");
}
