// In-process benchmarks of the paths that run most often, each beside an
// anchor that does the same work without the part being measured:
//   - the message filter for a non-key message: the game window's AEMessage
//     with a WM_MOUSEMOVE, and a mouse move through the application's notify
//     with the filter installed against Qt's own notify;
//   - the title bar of a 3840-pixel game window: a real repaint of Panel1
//     with the tiling window procedure against the panel's own procedure, and
//     the tiling rule alone;
//   - DeleteUrlCache over 10,000 in-memory entries against a bare
//     enumeration of the same cache.
// Runs on the offscreen platform with an inert browser engine (no pages).
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QThread>
#include <QWidget>

#include <memory>
#include <string>

#include "cleaner/CleanRules.h"
#include "framework/Application.h"
#include "framework/BrowserEngine.h"
#include "framework/Messages.h"
#include "framework/WebBrowser.h"
#include "game/GameForm.h"
#include "game/GameRules.h"
#include "platform/UrlCache.h"
#include "support/MemoryUrlCache.h"

using namespace kestrune;

namespace {

// A browser engine that shows nothing and is never busy: the forms need a
// browser control, the figures here need no page.
class InertEngine : public vcl::BrowserEngine {
public:
    explicit InertEngine(QWidget* host) : m_view(new QWidget(host)) {}
    QWidget* View() override { return m_view; }
    void Navigate(const QString&, const QByteArray&, const QString&) override {}
    void Stop() override {}
    bool Busy() const override { return false; }
    QString LocationURL() const override { return QStringLiteral("about:blank"); }
    vcl::DocumentState Document() const override { return {}; }
    void ExecScript(const QString&) override {}
    void SetStyle(const QString&, const QString&, const QString&) override {}
    bool TranslateAccelerator(const vcl::MSG&) override { return false; }
    void SetPageVisible(bool) override {}
    void ExpectWindow(const QString&) override {}

private:
    QWidget* m_view;
};

TForm2* gameForm() {
    static TForm2* form = [] {
        auto* f = new TForm2(nullptr);
        Form2 = f;
        f->AfterConstruction();
        return f;
    }();
    return form;
}

// ---- the message filter ------------------------------------------------------

void BM_FilterMouseMove(benchmark::State& state) {
    TForm2* form = gameForm();
    vcl::MSG msg;
    msg.Hwnd = form->WebBrowser1;
    msg.Message = vcl::WM_MOUSEMOVE;
    msg.LParam = vcl::MakeLParam(100, 100);
    for (auto _ : state) {
        bool handled = false;
        form->AEMessage(msg, handled);
        benchmark::DoNotOptimize(handled);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FilterMouseMove);

// A mouse move to a widget through the application object, as the event
// loop delivers it: the message is built and filtered, then delivered.
void notifyMouseMove(benchmark::State& state, bool throughFilter) {
    gameForm(); // installs the filter
    QWidget target;
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), QPointF(10, 10), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    auto* app = static_cast<vcl::TApplication*>(vcl::Application);
    for (auto _ : state) {
        const bool r =
            throughFilter ? app->notify(&target, &move) : app->QApplication::notify(&target, &move);
        benchmark::DoNotOptimize(r);
    }
}
void BM_NotifyMouseMoveFiltered(benchmark::State& state) {
    notifyMouseMove(state, true);
}
void BM_NotifyMouseMoveQt(benchmark::State& state) {
    notifyMouseMove(state, false);
}
BENCHMARK(BM_NotifyMouseMoveFiltered);
BENCHMARK(BM_NotifyMouseMoveQt);

// ---- the title bar -------------------------------------------------------------

constexpr int BarWidth = 3840;

TForm2* wideGameForm() {
    TForm2* form = gameForm();
    if (!form->isVisible())
        form->Show();
    // The title bar spans the client width between the borders; alignment
    // follows the window's resize event.
    for (int attempt = 0; attempt < 5 && form->Panel1->Width() != BarWidth; ++attempt) {
        form->SetWidth(form->Width() + BarWidth - form->Panel1->Width());
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 200) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
    }
    return form;
}

void repaintTitleBar(benchmark::State& state, bool tiled) {
    TForm2* form = wideGameForm();
    if (form->Panel1->Width() != BarWidth) {
        state.SkipWithError("the title bar is not 3840 pixels wide");
        return;
    }
    const vcl::TWinControl::TWndMethod tiling = form->Panel1->WindowProc;
    if (!tiled)
        form->Panel1->WindowProc = form->OldPanelWndProc;
    for (auto _ : state)
        form->Panel1->repaint();
    form->Panel1->WindowProc = tiling;
    state.counters["width"] = form->Panel1->Width();
}
void BM_TitleBarRepaintTiled(benchmark::State& state) {
    repaintTitleBar(state, true);
}
void BM_TitleBarRepaintPlain(benchmark::State& state) {
    repaintTitleBar(state, false);
}
BENCHMARK(BM_TitleBarRepaintTiled)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TitleBarRepaintPlain)->Unit(benchmark::kMicrosecond);

void BM_TitleBarTiles(benchmark::State& state) {
    for (auto _ : state) {
        auto tiles = game::TitleBarTiles(70.0f, float(BarWidth));
        benchmark::DoNotOptimize(tiles.data());
    }
}
BENCHMARK(BM_TitleBarTiles)->Unit(benchmark::kMicrosecond);

// ---- the URL cache -------------------------------------------------------------

constexpr int CacheEntries = 10000;

void fill(platform::MemoryUrlCache& cache) {
    cache.Clear();
    for (int i = 0; i < CacheEntries; ++i) {
        // Every hundredth entry is a cookie, which the cleaner keeps.
        const std::uint32_t type = i % 100 == 0 ? platform::COOKIE_CACHE_ENTRY : platform::NORMAL_CACHE_ENTRY;
        cache.Add("http://127.0.0.1:18766/game/asset-" + std::to_string(i) + ".png?v=1", type, 240);
    }
}

void BM_DeleteUrlCache10k(benchmark::State& state) {
    platform::MemoryUrlCache cache;
    int deleted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fill(cache);
        state.ResumeTiming();
        const UrlCacheRun run = DeleteUrlCache(cache);
        deleted = run.deleted;
        if (!run.Succeeded())
            state.SkipWithError("the run did not succeed");
    }
    state.counters["deleted"] = deleted;
}
BENCHMARK(BM_DeleteUrlCache10k)->Unit(benchmark::kMillisecond);

void BM_EnumerateUrlCache10k(benchmark::State& state) {
    platform::MemoryUrlCache cache;
    fill(cache);
    alignas(std::max_align_t) static char buffer[4096];
    int entries = 0;
    for (auto _ : state) {
        entries = 0;
        std::uint32_t size = sizeof buffer;
        platform::UrlCacheHandle h = cache.FindFirstUrlCacheEntry(buffer, size);
        if (!h) {
            state.SkipWithError("no enumeration");
            break;
        }
        do {
            ++entries;
            size = sizeof buffer;
        } while (cache.FindNextUrlCacheEntry(h, buffer, size));
        cache.FindCloseUrlCache(h);
    }
    state.counters["entries"] = entries;
}
BENCHMARK(BM_EnumerateUrlCache10k)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    vcl::TApplication app(argc, argv);
    vcl::TWebBrowser::SetEngineFactory([](QWidget* host) -> std::unique_ptr<vcl::BrowserEngine> {
        return std::make_unique<InertEngine>(host);
    });
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
