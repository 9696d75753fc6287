// tessel-sim: the simulated card reader on a pseudo-terminal, so that tessel-cli --port and
// the window can be tried without hardware. The first line of stdout is the device to use.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <iostream>
#include <string>

#include "simulator/pty_reader_server.h"
#include "simulator/simulated_reader.h"
#include "simulator/tools/sim_console.h"
#include "tessel_version.h"

int main(int argc, char** argv) {
    CLI::App app(
        "Serves a simulated card reader on a pseudo-terminal and prints its device path on the "
        "first line. Commands on stdin lay cards on it and take them off; 'help' lists them.",
        "tessel-sim");
    bool empty = false;
    bool stay = false;
    uint32_t baud = 115200;
    app.add_flag("--empty", empty, "start with no card on the reader (else an empty Ultralight C)");
    app.add_flag("--stay", stay, "keep serving after the end of stdin, until SIGINT or SIGTERM");
    app.add_option("--baud", baud, "the reader's baud rate at start (default 115200)")
        ->check(CLI::IsMember({9600, 19200, 38400, 57600, 115200}));
    app.set_version_flag("--version", std::string(TESSEL_VERSION), "print the version and exit");
    CLI11_PARSE(app, argc, argv);

    tessel::sim::SimulatedReader reader(baud);
    tessel::sim::PtyReaderServer server(reader);
    if (!server.Start()) {
        std::cerr << "tessel-sim: no pseudo-terminal could be made\n";
        return 1;
    }
    std::cout << server.Path() << std::endl;

    tessel::sim::SimConsole console(reader, std::cout);
    if (!empty) (void)console.Execute("lay ulc");
    std::string line;
    bool quit = false;
    while (!quit && std::getline(std::cin, line)) quit = !console.Execute(line);
    if (!quit && stay) {
        for (;;) pause();  // SIGINT and SIGTERM end the program
    }
    return 0;
}
