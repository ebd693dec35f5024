// Filling the agreement template: N positions of five cells, the fourteen placeholders, saving.
#include "report/docx/Document.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

#ifdef ARENDA_GOOGLE_BENCHMARK
#include <benchmark/benchmark.h>
#endif

namespace {

const QStringList Placeholders = {
    "[ClntNm]",  "[ClntPsprt]", "[ClntTel]", "[ClntAdr]", "[AgrTrf]",  "[AgrDpst]",   "[AgrDt]",
    "[AgrTime]", "[IssDt]",     "[IssTime]", "[RtnDt]",   "[RtnTime]", "[FactRtnDt]", "[DaysCnt]",
};

// onePass: all placeholders in one call rather than one call each.
void fillAndSave(int positions, const QString& out, bool onePass)
{
    using arenda::docx::Document;
    // Each call starts from the template again, so no run sees rows or text left by another, and
    // loading the template counts in the measured time.
    Document document = Document::fromTemplate(QStringLiteral(ARENDA_TEMPLATE));
    // Position i needs i + 1 rows, the first being left alone: for i = 1 a two-row table is
    // already enough, for i = 2 a third row is inserted below the last. The cells are then written
    // to the last row.
    for (int i = 1; i <= positions; ++i) {
        if (document.rowCount(1) < i + 1)
            document.insertRowBelow(1, document.rowCount(1));
        const int row = document.rowCount(1);
        document.setCellText(1, row, 2, QStringLiteral("Перфоратор Makita HR2470 (SN: %1)").arg(i));
        document.setCellText(1, row, 3, QStringLiteral("350,00"));
        document.setCellText(1, row, 4, QStringLiteral("1 050,00"));
        document.setCellText(1, row, 5, QStringLiteral("12 500,00"));
        document.setCellText(1, row, 1, QString::number(i));
    }
    // Each value contains its own placeholder: "[AgrDt]" is to become "значение [AgrDt]". The
    // search text therefore still occurs in the document after its replacement.
    QList<std::pair<QString, QString>> replacements;
    for (const QString& placeholder : Placeholders)
        replacements.append({placeholder, QStringLiteral("значение %1").arg(placeholder)});
    if (onePass) {
        document.replaceAll(replacements);
    } else {
        for (const auto& [find, value] : replacements)
            document.replaceAll(find, value);
    }
    document.save(out);
}

} // namespace

#ifdef ARENDA_GOOGLE_BENCHMARK

static void fillAgreement(benchmark::State& state, bool onePass)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.docx"));
    fillAndSave(static_cast<int>(state.range(0)), out, onePass); // one untimed run to warm up
    for (auto _ : state)
        fillAndSave(static_cast<int>(state.range(0)), out, onePass);
    // Counting positions, not calls, as items makes the reported rate positions per second, so the
    // 1000 and 10000 runs can be compared directly.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

static void BM_FillAgreement(benchmark::State& state)
{
    fillAgreement(state, false);
}
// Each Arg is a number of positions and reaches the benchmark as state.range(0).
BENCHMARK(BM_FillAgreement)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

static void BM_FillAgreementOnePass(benchmark::State& state)
{
    fillAgreement(state, true);
}
BENCHMARK(BM_FillAgreementOnePass)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

#else

// Plain timing for builds without Google Benchmark, over both replacement modes and both sizes.
int main()
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.docx"));
    for (bool onePass : {false, true}) {
        for (int positions : {1000, 10000}) {
            // -1 means no run yet. The fastest of three runs is kept, so a slow first run does not
            // need a separate warm-up.
            qint64 best = -1;
            for (int run = 0; run < 3; ++run) {
                QElapsedTimer timer;
                timer.start();
                fillAndSave(positions, out, onePass);
                const qint64 elapsed = timer.elapsed();
                if (best < 0 || elapsed < best)
                    best = elapsed;
            }
            std::printf("%6d positions, placeholders %s: %lld ms\n", positions,
                        onePass ? "in one pass" : "one call each", static_cast<long long>(best));
        }
    }
    return 0;
}

#endif
