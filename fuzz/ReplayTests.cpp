// Every saved input of every fuzz target, fed to the same entry function in the ordinary
// build: the seed corpora, and the inputs of faults the fuzzer found (regressions/<target>/).
// An input that crashes, hangs or trips a check of an entry fails this test.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "FuzzEntries.h"

using namespace velquin::fuzz;

namespace {

QStringList SavedInputs(const QString& folder) {
    QStringList files;
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files, QDir::Name))
        files << f.filePath();
    return files;
}

class Replay : public ::testing::TestWithParam<TFuzzTarget> {};

TEST_P(Replay, EverySavedInputRunsThrough) {
    const TFuzzTarget target = GetParam();
    const QString root = QStringLiteral(VELQUIN_FUZZ_DIR);
    const QStringList corpus = SavedInputs(root + "/corpus/" + target.Name);
    EXPECT_FALSE(corpus.isEmpty()) << "no seed corpus for " << target.Name;
    for (const QString& file : corpus + SavedInputs(root + "/regressions/" + target.Name)) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        const QByteArray input = f.readAll();
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(
            target.Entry(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size())),
            0);
    }
}

std::vector<TFuzzTarget> AllTargets() {
    size_t count = 0;
    const TFuzzTarget* targets = FuzzTargets(&count);
    return {targets, targets + count};
}

INSTANTIATE_TEST_SUITE_P(Fuzz, Replay, ::testing::ValuesIn(AllTargets()),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
