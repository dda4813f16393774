/*
 * Renders a batch plan on a pool of worker threads, while the calling thread reports results in
 * plan order and draws one progress bar. Workers claim items through a shared atomic counter and
 * render each into its own FileRender, with the text captured in string streams. They wake the
 * reporter through a condition variable. The reporter prints a file's captured text only after
 * every earlier item has been printed, so the order of the output does not depend on which thread
 * finishes first. An interrupt stops new claims and ends the reporting loop.
 */
#include "render/BatchRunner.h"

#include "render/Progress.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <sstream>
#include <thread>

namespace tarnwell::cli
{
namespace
{
// One file's render. A worker thread writes it; the reporting thread reads it once `finished` says
// that the worker is done with it, and reads only the progress before that.
struct FileRender
{
    // Audio seconds done so far, set by the render's progress callback; relaxed order is enough
    // because only the bar reads it before `finished`.
    std::atomic<double> secondsDone { 0.0 };
    // Stored last with release; the reporter loads it with acquire before it reads code, out and
    // err.
    std::atomic<bool> finished { false };
    int code = exitSuccess;
    std::string out, err;
};

void renderOne (const BatchItem& item, const RenderJob& common, FileRender& result)
{
    // Each thread takes its own copy, so it can set its own paths and callback without touching
    // `common`.
    auto job = common;
    job.input = item.input;
    job.output = item.output;
    // Each file's own bar is off so that only the batch bar draws on err.
    job.showProgress = false;
    // The reference stays valid because `renders` is sized once, before any thread starts, and is
    // never resized.
    job.reportProgress = [&result] (double seconds) { result.secondsDone.store (seconds, std::memory_order_relaxed); };

    std::ostringstream out, err;
    RenderStats stats;
    result.code = render (job, out, err, &stats);
    result.out = out.str();
    result.err = err.str();

    // After a success the exact length from the stats replaces the last progress value, so the
    // totals count each file in full; the rate guard avoids a division by zero.
    if (result.code == exitSuccess && stats.sampleRate > 0.0)
        result.secondsDone.store ((double) stats.numSamples / stats.sampleRate, std::memory_order_relaxed);

    result.finished.store (true, std::memory_order_release);
}

juce::String speedText (double audioSeconds, double wallSeconds)
{
    // Rounded to a whole factor: 100 s of audio in 3 s gives "33x real time"; zero wall time gives
    // 0x.
    return juce::String (wallSeconds > 0.0 ? juce::roundToInt (audioSeconds / wallSeconds) : 0) + "x real time";
}
} // namespace

int defaultJobCount()
{
    // hardware_concurrency may report 0 when the count is unknown; jmax keeps at least one job.
    return juce::jmax (1, (int) std::thread::hardware_concurrency());
}

int runBatch (const std::vector<BatchItem>& plan, const RenderJob& common, int jobs, bool showProgress,
              std::ostream& out, std::ostream& err)
{
    std::vector<FileRender> renders (plan.size());
    std::atomic<size_t> nextItem { 0 };
    std::vector<std::thread> workers;

    // Wakes the reporting thread as soon as a file is finished, so that a short batch does not wait
    // for the bar's next redraw; the mutex guards no data, only the wake-up.
    std::mutex wakeMutex;
    std::condition_variable wake;

    // The thread count is `jobs` clamped to 1..plan size, and at least 1 for an empty plan: -j 8
    // with 3 files starts 3 threads.
    for (int worker = 0; worker < juce::jlimit (1, juce::jmax (1, (int) plan.size()), jobs); ++worker)
        workers.emplace_back ([&]
                              {
                                  // Each fetch-and-increment hands out an index exactly once; an
                                  // index past the end ends the thread, and an interrupt stops new
                                  // claims while the current file runs to its end.
                                  for (auto item = nextItem++; item < plan.size() && ! interruptRequested(); item = nextItem++)
                                  {
                                      renderOne (plan[item], common, renders[item]);
                                      // Notifying while holding the mutex keeps the signal from
                                      // slipping in between the reporter's predicate check and the
                                      // start of its wait.
                                      const std::lock_guard<std::mutex> lock (wakeMutex);
                                      wake.notify_one();
                                  }
                              });

    std::unique_ptr<ProgressBar> progressBar;

    if (showProgress)
        progressBar = std::make_unique<ProgressBar> (err);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    size_t reported = 0, rendered = 0, failed = 0;

    // The finished files' lines, in the plan's order; a render that an interrupt stopped has
    // nothing to say beyond the batch's own line.
    auto reportFinished = [&]
    {
        // Advances only over an unbroken run of finished items from the first unreported one, so a
        // file that finishes early waits until every earlier file is printed. It stops at the
        // first item that no worker claimed.
        for (; reported < plan.size() && renders[reported].finished.load (std::memory_order_acquire); ++reported)
        {
            const auto& done = renders[reported];

            // An interrupted file counts as neither rendered nor failed.
            if (done.code == exitInterrupted)
                continue;

            // The bar is cleared first so that the file's lines do not mix with it.
            if (progressBar != nullptr)
                progressBar->clear();

            out << done.out << std::flush;
            err << done.err << std::flush;
            (done.code == exitSuccess ? rendered : failed) += 1u;
        }
    };

    // `reported` is below plan.size() inside the loop, so the predicate's index is valid. The wait
    // ends when the next file in order finishes, or after 100 ms, so that the bar refreshes and an
    // interrupt is noticed.
    while (reported < plan.size() && ! interruptRequested())
    {
        {
            std::unique_lock<std::mutex> lock (wakeMutex);
            wake.wait_for (lock, std::chrono::milliseconds (100),
                           [&] { return renders[reported].finished.load (std::memory_order_acquire); });
        }

        reportFinished();

        if (progressBar != nullptr)
        {
            double secondsDone = 0.0;
            size_t filesDone = 0;

            // Files still running count by their latest progress, so the audio total grows during
            // a long file.
            for (const auto& file : renders)
            {
                secondsDone += file.secondsDone.load (std::memory_order_relaxed);
                filesDone += file.finished.load (std::memory_order_relaxed) ? 1u : 0u;
            }

            const auto wallSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
            progressBar->update ((double) filesDone / (double) plan.size(),
                                 juce::String (filesDone) + " of " + juce::String (plan.size()) + " files, "
                                     + durationText (secondsDone) + " of audio, " + speedText (secondsDone, wallSeconds));
        }
    }

    // Joining first means every claimed file has finished, so the last report also prints files
    // completed after an interrupt ended the loop.
    for (auto& worker : workers)
        worker.join();

    reportFinished();
    progressBar.reset();
    const auto wallSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    double audioSeconds = 0.0;

    // Only successful files add to the summary's audio total; a failed file's partial progress is
    // left out.
    for (const auto& file : renders)
        audioSeconds += file.finished.load() && file.code == exitSuccess ? file.secondsDone.load() : 0.0;

    // On an interrupt the closing line goes to err rather than out, and the code is
    // exitInterrupted whatever else failed.
    if (interruptRequested())
    {
        err << "tarnwell: interrupted after " << rendered << " of " << plan.size()
            << " files; the files under way were not written" << std::endl;
        return exitInterrupted;
    }

    // "file" is singular only for a one-item plan.
    out << "tarnwell: " << rendered << " of " << plan.size() << (plan.size() == 1 ? " file" : " files") << " rendered"
        << (failed > 0 ? ", " + juce::String (failed) + " failed" : juce::String()) << " (" << durationText (audioSeconds)
        << " of audio in " << juce::String (wallSeconds, 1) << " s, " << speedText (audioSeconds, wallSeconds) << ", "
        << juce::String (workers.size()) << (workers.size() == 1 ? " job" : " jobs") << ")" << std::endl;
    // An empty plan, with nothing failed, ends in success.
    return failed > 0 ? exitFailure : exitSuccess;
}
} // namespace tarnwell::cli
