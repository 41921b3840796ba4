/*
 * Makes lesson recordings by running espeak-ng, sox and lame one after the other, and builds the
 * sound effects with sox alone. For the recordings, a manifest of hashes decides which jobs need
 * work, and several threads take those jobs from one shared list. Failures are collected as texts
 * while the other jobs go on, and a failed recording is left out of the new manifest. The effects
 * have no manifest and are made again on every call.
 */
#include "demo_builder/audio.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>
#include <thread>
#include <vector>

namespace demo {
namespace {

// Kept in the music folder itself, so deleting that folder also forgets the hashes and every
// recording is made again.
const QString kManifestName = QStringLiteral(".speech-manifest");

// Changing how a recording is made changes this text, so every recording is
// made again.
const QStringList kEspeakArgs{"-v", "ja", "-s", "135", "-p", "50", "-a", "160"};
// Adds 0.08 s of silence before the speech and 0.3 s after it, then raises the peak to -1 dB, so
// that all recordings are about equally loud.
const QStringList kPadArgs{"pad", "0.08", "0.3", "norm", "-1"};
const QStringList kLameArgs{"--quiet", "-m", "m", "-b", "64", "--resample", "22.05"};

// Covers the spoken text and the three argument lists, and nothing else. A new version of a tool,
// or a change in the order of the steps, gives the same hash and leaves existing recordings in
// place.
QString recipeHash(const QString& kana)
{
    const QString recipe = kana + "\n" + kEspeakArgs.join(' ') + "\n" + kPadArgs.join(' ') + "\n" +
                           kLameArgs.join(' ');
    return QString::fromLatin1(QCryptographicHash::hash(recipe.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// Waits without a time limit, so a tool that hangs holds up its caller. The text in error is set
// only on failure and includes what the tool wrote to its error output.
bool run(const QString& program, const QStringList& args, QString& error)
{
    QProcess p;
    p.start(program, args);
    // The exit status is tested before the exit code, because the code means nothing after a
    // crash.
    if (!p.waitForStarted(-1) || !p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit ||
        p.exitCode() != 0) {
        error = program + " " + args.join(' ') + " failed: " + QString::fromLocal8Bit(p.readAllStandardError()) +
                p.errorString();
        return false;
    }
    return true;
}

// A missing or unreadable manifest gives an empty map, so every job counts as new. Lines without
// exactly one tab are passed over, such as the empty piece after the last line end.
QMap<QString, QString> readManifest(const QString& path)
{
    QMap<QString, QString> m;
    QFile f(path);
    if (f.open(QIODevice::ReadOnly))
        for (const QString& line : QString::fromUtf8(f.readAll()).split('\n')) {
            const QStringList parts = line.split('\t');
            if (parts.size() == 2)
                m.insert(parts[0], parts[1]);
        }
    return m;
}

bool writeManifest(const QString& path, const QMap<QString, QString>& m)
{
    QString text;
    // QMap walks its keys in sorted order, so the same recordings give the same file whatever the
    // order of the jobs.
    for (auto it = m.begin(); it != m.end(); ++it)
        text += it.key() + "\t" + it.value() + "\n";
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) >= 0;
}

bool makeOneRecording(const QString& musicDir, const SpeechJob& job, const QString& scratch, QString& error)
{
    // All workers share one flat scratch folder, so the lesson becomes part of the name:
    // Lesson1/k0101.mp3 gives Lesson1_k0101.mp3.wav.
    const QString stem = scratch + "/" + QString(job.relativePath).replace('/', '_');
    const QString target = musicDir + "/" + job.relativePath;
    QDir().mkpath(QFileInfo(target).path());
    // Each step reads the file of the step before, and && stops at the first failure. The mp3 is
    // written under the ending .part, so an unfinished one never stands under the final name.
    const bool ok = run("espeak-ng", kEspeakArgs + QStringList{"-w", stem + ".wav", job.kana}, error) &&
                    run("sox", QStringList{stem + ".wav", stem + ".padded.wav"} + kPadArgs, error) &&
                    run("lame", kLameArgs + QStringList{stem + ".padded.wav", target + ".part"}, error);
    if (!ok)
        return false;
    // QFile::rename does not replace an existing file, so the old recording has to go first.
    QFile::remove(target);
    if (!QFile::rename(target + ".part", target)) {
        error = "cannot move the recording into " + target;
        return false;
    }
    return true;
}

struct Effect
{
    QString name;
    // The segments are joined in this order. A sine of 0 Hz stays silent and serves as the gap
    // between two sounds, 0.045 s long in the first effect.
    QList<QStringList> segments; // sox effect arguments after "-n seg.wav"
};

// Short and distinct: a soft double click for the page change, a rising
// two-note chime for right, a low double buzz for wrong, a tick for menus.
const QList<Effect> kEffects{
    {"快门.wav",
     {{"synth", "0.035", "whitenoise", "lowpass", "2500", "fade", "q", "0.002", "0.035", "0.03", "vol", "0.7"},
      {"synth", "0.045", "sine", "0"},
      {"synth", "0.05", "brownnoise", "lowpass", "1800", "fade", "q", "0.002", "0.05", "0.045", "vol", "0.8"}}},
    {"WordRight.wav",
     {{"synth", "0.09", "sine", "784", "fade", "q", "0.005", "0.09", "0.03", "vol", "0.5"},
      {"synth", "0.22", "sine", "1175", "fade", "q", "0.005", "0.22", "0.16", "vol", "0.5"}}},
    {"wrong.wav",
     {{"synth", "0.14", "square", "185", "lowpass", "900", "fade", "q", "0.005", "0.14", "0.03", "vol", "0.35"},
      {"synth", "0.05", "sine", "0"},
      {"synth", "0.2", "square", "147", "lowpass", "900", "fade", "q", "0.005", "0.2", "0.08", "vol", "0.35"}}},
    {"click.wav", {{"synth", "0.03", "sine", "1900", "fade", "q", "0.001", "0.03", "0.028", "vol", "0.6"}}},
};

} // namespace

QStringList missingAudioTools()
{
    QStringList missing;
    for (const char* tool : {"espeak-ng", "sox", "lame"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            missing << tool;
    return missing;
}

bool makeSpeech(const QString& musicDir, const QList<SpeechJob>& jobs, int parallel, QStringList& errors)
{
    QDir().mkpath(musicDir);
    const QString manifestPath = musicDir + "/" + kManifestName;
    const QMap<QString, QString> old = readManifest(manifestPath);
    QMap<QString, QString> next;
    QList<SpeechJob> todo;
    for (const SpeechJob& job : jobs) {
        const QString hash = recipeHash(job.kana);
        next.insert(job.relativePath, hash);
        // Checks the file as well as the hash, so a recording deleted by hand is made again. A
        // path that is new to the manifest has no hash there and counts as changed.
        if (old.value(job.relativePath) != hash || !QFileInfo::exists(musicDir + "/" + job.relativePath))
            todo << job;
    }
    for (auto it = old.begin(); it != old.end(); ++it)
        if (!next.contains(it.key()))
            QFile::remove(musicDir + "/" + it.key());

    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        errors << "no temporary folder for the recordings";
        return false;
    }
    std::atomic<qsizetype> nextJob{0};
    QMutex mutex;
    QStringList failed;
    std::vector<std::thread> workers;
    for (int w = 0; w < std::max(1, parallel); ++w)
        workers.emplace_back([&] {
            for (qsizetype i = nextJob++; i < todo.size(); i = nextJob++) {
                QString error;
                if (!makeOneRecording(musicDir, todo[i], scratch.path(), error)) {
                    // The lock covers only the two shared lists. The tools run outside it, so the
                    // workers do not wait for each other's recordings.
                    QMutexLocker lock(&mutex);
                    failed << todo[i].relativePath;
                    errors << error;
                }
            }
        });
    // All workers must be done before failed is read without the lock and before the scratch
    // folder is removed.
    for (auto& t : workers)
        t.join();
    // A recording that failed keeps no hash, so the next build makes it again.
    for (const QString& path : failed)
        next.remove(path);
    // Written after failures too, so the recordings that did succeed are not made again next time.
    if (!writeManifest(manifestPath, next))
        errors << "cannot write " + manifestPath;
    // Texts already in errors when the call began count as failures too, so pass an empty list.
    return failed.isEmpty() && errors.isEmpty();
}

bool makeEffects(const QString& effectsDir, QStringList& errors)
{
    QDir().mkpath(effectsDir);
    QTemporaryDir scratch;
    for (const Effect& effect : kEffects) {
        QStringList parts;
        QString error;
        bool ok = true;
        // The first segment that fails ends this effect, but the loop goes on to the next one. The
        // scratch names seg0, seg1 and so on are used again for each effect.
        for (int i = 0; ok && i < effect.segments.size(); ++i) {
            const QString seg = scratch.path() + "/seg" + QString::number(i) + ".wav";
            // All segments get the same rate, channel count and sample size, because sox joins
            // only inputs whose rate and channels agree.
            ok = run("sox", QStringList{"-n", "-r", "44100", "-c", "1", "-b", "16", seg} + effect.segments[i], error);
            parts << seg;
        }
        const QString target = effectsDir + "/" + effect.name;
        // Several inputs are played one after the other into the target. The first effect lasts
        // 0.035 + 0.045 + 0.05 s, and with the 0.2 s of silence 0.33 s.
        ok = ok && run("sox", parts + QStringList{target, "pad", "0", "0.2"}, error);
        if (!ok)
            errors << error;
    }
    return errors.isEmpty();
}

} // namespace demo
