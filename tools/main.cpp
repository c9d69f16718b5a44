#include "tools/main.h"

#include <cstdio>
#include <ostream>

#include "tools/jobspec.h"
#include "tools/report.h"
#include "tools/runner.h"
#include "tools/schemes.h"

namespace nandprog {

int run(int argc, char** argv, std::ostream& out, std::ostream& err, bool progress, const Inspector& inspect) {
    try {
        JobSpec spec = parseCommandLine(argc, argv);
        if (spec.listSchemes) {
            printSchemes(out);
            return 0;
        }
        if (spec.demo)
            out << "nandprog: demonstration job: 24 blocks, \"Skip Bad Blocks\", factory bad blocks on sockets 2 "
                   "and 4\n\n";
        Runner runner(spec);
        if (progress && !spec.quiet) {
            // A progress line on a terminal while long steps run.
            runner.progressSet([](sim::Step step, std::uint32_t done, std::uint32_t total) {
                std::fprintf(stderr, "\r%-10s %5u / %u blocks", sim::stepName(step), done, total);
                if (done >= total) std::fprintf(stderr, "\r%40s\r", "");
                std::fflush(stderr);
            });
        }
        const JobOutcome result = runner.run();
        if (inspect) inspect(runner, result);
        // The outputs are in place before the summary gives its verdict. A
        // job that could not run leaves no dump and no read-out.
        if (!result.error) {
            runner.readOutCommit();
            if (!spec.dump.empty()) runner.dump(spec.dump);
        }
        if (OutputFile* report = runner.reportFile()) {
            writeReport(report->stream(), spec, result);
            report->commit();
        }
        printSummary(out, spec, result, !spec.quiet);
        if (result.error) {
            err << "nandprog: the job could not run: " << describeError(*result.error);
            // A number the module holds no scheme of.
            if (result.error->text && result.error->text->rfind("Unsupported ", 0) == 0)
                err << " (nandprog --schemes lists the schemes this module holds)";
            err << '\n';
            return 2;
        }
        return result.passed() ? 0 : 1;
    } catch (const HelpRequested& e) {
        out << e.what();
        return 0;
    } catch (const UsageError& e) {
        err << "nandprog: " << e.what() << '\n';
        return 2;
    } catch (const std::exception& e) {
        err << "nandprog: " << e.what() << '\n';
        return 2;
    }
}

}  // namespace nandprog
