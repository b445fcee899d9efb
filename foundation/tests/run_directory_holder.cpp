// A live run for the run-directory tests: makes its run directory in the
// directory its one argument names (clearing the gone runs' there first, as
// every run does), prints the directory's path, and holds it until its
// standard input ends. Started in a pid namespace of its own, it is a run in
// a container on the test's host.
#include "foundation/run_directory.h"
#include "foundation/user_message.h"

#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: run_directory_holder DIRECTORY\n";
        return 2;
    }
    try {
        const auto directory = Common::acquire_run_directory(argv[1], Common::Orphan_removal::in_process);
        std::cout << directory->get_path() << std::endl;
        for (std::string line; std::getline(std::cin, line);) {
        }
    } catch (const User_message& failure) {
        std::cerr << failure.get_message_body() << '\n';
        return 1;
    }
    return 0;
}
