// inkrender: images through inkcolor and inkscreen to dot planes, a
// simulated print and a report.
#include <iostream>

#include "errors.h"
#include "image_source.h"
#include "modes_listing.h"
#include "options.h"
#include "render_job.h"

// Runs either a mode listing or a render from the parsed command line and turns the outcome into
// an exit status. Parsing stays outside the try block because it prints its own errors and hands
// back kDone with the status.
int main(int argc, char **argv) {
    using namespace inkrender;
    const Command command = ParseCommandLine(argc, argv);
    if (command.kind == Command::kDone) return command.exitCode;
    try {
        if (command.kind == Command::kModes) {
            ListModes(command.settings.database, std::cout);
            return kExitOk;
        }
        return RunRender(command.settings);
    } catch (const RenderError &e) {
        std::cerr << "\ninkrender: " << e.what() << "\n";
        return e.Code();
    } catch (const std::bad_alloc &) {
        // bad_alloc derives from std::exception, so this handler has to stand before the general
        // one.
        std::cerr << "\ninkrender: out of memory; give a smaller page (--dpi, --page)\n";
        return kExitLibrary;
    } catch (const std::exception &e) {
        std::cerr << "\ninkrender: " << e.what() << "; please report this with the command line\n";
        return kExitLibrary;
    }
}
