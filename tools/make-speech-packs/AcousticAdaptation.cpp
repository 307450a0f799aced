/*
 * Trains two transforms of a speech model by driving external programs through the shell. Build
 * compares a hash of the inputs with the stamp of the last run and returns early if they match.
 * Otherwise it fills a work folder with a model that bw can read, synthesises the recordings, and
 * runs Estimate for the wideband and the narrowband set in parallel. The two runs share the
 * prepared model and the sources, which they read, and write to folders of their own. The stamp is
 * written after both results exist, and the work folder is removed last.
 */
#include "tools/make-speech-packs/AcousticAdaptation.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/io/Files.h"
#include "engine/io/Sha256.h"
#include "plugin/Resampler.h"
#include "plugin/TtsEngine.h"
#include "plugin/WavFile.h"
#include "tools/make-speech-packs/Channels.h"
#include "tools/make-speech-packs/DomainLanguageModel.h"

namespace velunora::tools {
namespace fs = std::filesystem;
namespace {

// Bump when the recordings or the training steps change.
constexpr int RecipeVersion = 2;

// Inside single quotes the shell reads everything literally except the quote itself, so that one
// is written by closing the string, adding an escaped quote and opening it again.
std::string Quoted(const fs::path& path) {
    std::string quoted = "'";
    for (char c : path.string())
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Blocks until the command ends. The folder of the log must exist already, as the shell opens the
// log before it starts the program.
void Run(const std::string& command, const fs::path& log, const std::string& what) {
    if (std::system((command + " >" + Quoted(log) + " 2>&1").c_str()) != 0)
        throw std::runtime_error("acoustic adaptation: " + what + " failed (see " + log.string() + ")");
}

// A little-endian reader of the sendump's header strings and counts.
std::uint32_t ReadWord(std::ifstream& in) {
    // Zeroed, so that a read at the end of the file gives 0 and not garbage; callers still have to
    // check the stream.
    unsigned char bytes[4] = {};
    in.read(reinterpret_cast<char*>(bytes), 4);
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (std::uint32_t(bytes[3]) << 24);
}

// sphinxtrain's files end with a checksum of every 32-bit word after the header.
struct CheckedWriter {
    std::ofstream& out;
    std::uint32_t sum = 0;
    void Word(std::uint32_t value) {
        // Rotates the sum left by 20 bits, then adds the word: a sum of 1 followed by the word 5
        // gives 1048576 + 5 = 1048581. The order of the words therefore matters.
        sum = ((sum << 20) | (sum >> 12)) + value;
        out.write(reinterpret_cast<const char*>(&value), 4);
    }
    void Float(float value) {
        std::uint32_t bits;
        std::memcpy(&bits, &value, 4);
        Word(bits);
    }
};

// Id names the wav file and ties the control file to the transcription, so it must be unique
// within a set.
struct Utterance {
    std::string Id;
    std::vector<std::string> Words;
    std::vector<float> Samples;
};

// Every voice saying every sentence, through the channels of each transform: the wideband set (clean
// and at both tempos) and the narrowband one (the telephone band with noise).
std::pair<std::vector<Utterance>, std::vector<Utterance>> Recordings(const AdaptationSources& sources,
                                                                     const fs::path& work) {
    // Split may cut one text into several sentences, but it is spoken as one recording, so the
    // words are joined again.
    std::vector<std::vector<std::string>> words;
    for (const auto& sentence : sources.Sentences) {
        std::vector<std::string> all;
        for (auto& part : DomainLanguageModel::Split(sentence))
            all.insert(all.end(), part.begin(), part.end());
        words.push_back(std::move(all));
    }
    nlohmann::json speakers = nlohmann::json::array();
    for (const auto& voice : sources.FliteVoices)
        speakers.push_back({{"voice", voice}});
    engine::Files::CreateDirectories(work / "flite");
    // Must be written before the TtsEngine below is made on this folder. The speakers keep the
    // order of FliteVoices, so the index v can serve as the speaker number.
    engine::Files::WriteAtomic(
        work / "flite/engine.json",
        nlohmann::json{
            {"engine", "flite"}, {"kind", "adaptation"}, {"sample_rate", 16000}, {"speakers", speakers}}
            .dump());
    std::pair<std::vector<Utterance>, std::vector<Utterance>> sets;
    auto& [wide, narrow] = sets;
    // Noise seeds of their own, so that no test recording's noise was heard in the adaptation.
    unsigned seed = 1'000'001;
    // Adds one narrowband and three wideband utterances per recording: 12 voices and 100 sentences
    // give 1200 and 3600. An empty recording, as Espeak returns on failure, is left out of both
    // sets. The channels reuse the same file names in work, so calls must not overlap.
    auto add = [&](const std::string& voice, std::size_t sentence, std::vector<float> samples) {
        if (samples.empty()) return;
        const std::string id = voice + "-" + std::to_string(sentence);
        const auto& said = words[sentence];
        // The seed moves on with every recording kept, so the order of the loops below decides
        // which noise a recording gets. Reordering them changes the results.
        narrow.push_back({id, said, Channels::WithPinkNoise(Channels::PhoneBand(samples, work), 15, seed++)});
        wide.push_back({id + "-slow", said, Channels::Tempo(samples, "0.85", work)});
        wide.push_back({id + "-fast", said, Channels::Tempo(samples, "1.15", work)});
        // Has to come last, because the move empties samples.
        wide.push_back({id, said, std::move(samples)});
    };
    tutor::plugin::TtsEngine flite(work.string(), "adaptation", "flite", 1);
    for (std::size_t v = 0; v < sources.FliteVoices.size(); ++v)
        for (std::size_t s = 0; s < sources.Sentences.size(); ++s) {
            // Flite's excitation draws on the C library's random numbers: seeded, every run says the same.
            std::srand(static_cast<unsigned>(s + 1));
            auto samples = flite.generate(sources.Sentences[s], static_cast<int>(v), 1.0f);
            add(sources.FliteVoices[v], s,
                tutor::plugin::Resampler::Convert(samples, flite.getSampleRate(), 16000));
        }
    for (const auto& voice : sources.EspeakVoices)
        for (std::size_t s = 0; s < sources.Sentences.size(); ++s)
            add(voice, s, Channels::Espeak(voice, sources.Sentences[s], work));
    return sets;
}

// One transform: features of the recordings, bw's statistics against the model, mllr_solve.
void Estimate(const AdaptationSources& sources, const std::vector<Utterance>& utterances, const fs::path& hmm,
              const fs::path& work, const fs::path& out) {
    // The caller passes a different work folder for each set, which keeps parallel runs from
    // overwriting each other's files.
    fs::create_directories(work / "wav");
    fs::create_directories(work / "mfc");
    fs::create_directories(work / "accum");
    std::ofstream ids(work / "fileids"), transcription(work / "transcription");
    for (const auto& u : utterances) {
        tutor::plugin::WavFile::Write(work / "wav" / (u.Id + ".wav"), u.Samples, 16000);
        ids << u.Id << '\n';
        // Both files list the utterances in the same order, and the transcription repeats the id
        // in brackets at the end of its line.
        transcription << "<s>";
        for (const auto& word : u.Words)
            transcription << ' ' << word;
        transcription << " </s> (" << u.Id << ")\n";
    }
    // Closing flushes the lists to disk before the programs below open them.
    ids.close();
    transcription.close();
    const fs::path trainer = AcousticAdaptation::TrainerDir();
    // Takes the feature settings from the model's own feat.params, so that the features match what
    // the model was trained on.
    Run("sphinx_fe -argfile " + Quoted(hmm / "feat.params") + " -samprate 16000 -c " +
            Quoted(work / "fileids") + " -di " + Quoted(work / "wav") + " -do " + Quoted(work / "mfc") +
            " -ei wav -eo mfc -mswav yes",
        work / "sphinx_fe.log", "sphinx_fe");
    // Gathers statistics into accum and leaves the model as it is. The -svspec ranges split the 39
    // feature values into three streams of 13, which must agree with Streams in
    // WriteMixtureWeights.
    Run(Quoted(trainer / "bw") + " -hmmdir " + Quoted(hmm) + " -moddeffn " + Quoted(hmm / "mdef.txt") +
            " -ts2cbfn .ptm. -feat 1s_c_d_dd -svspec 0-12/13-25/26-38 -cmn current -agc none -dictfn " +
            Quoted(sources.Dictionary) + " -fdictfn " + Quoted(hmm / "noisedict") + " -ctlfn " +
            Quoted(work / "fileids") + " -lsnfn " + Quoted(work / "transcription") + " -cepdir " +
            Quoted(work / "mfc") + " -accumdir " + Quoted(work / "accum"),
        work / "bw.log", "bw");
    // Turns the statistics into the transform. out lies outside the work folder, so it survives
    // the cleanup.
    Run(Quoted(trainer / "mllr_solve") + " -meanfn " + Quoted(hmm / "means") + " -varfn " +
            Quoted(hmm / "variances") + " -outmllrfn " + Quoted(out) + " -accumdir " + Quoted(work / "accum"),
        work / "mllr_solve.log", "mllr_solve");
}

// The JSON object keeps its keys sorted, so equal inputs give equal text and hash. Lists keep
// their order, so moving a sentence or a voice counts as a change.
std::string Fingerprint(const AdaptationSources& sources) {
    nlohmann::json inputs = {{"recipe", RecipeVersion},
                             {"sentences", sources.Sentences},
                             {"flite", sources.FliteVoices},
                             {"espeak", sources.EspeakVoices},
                             {"dictionary", engine::Sha256::HexOfFile(sources.Dictionary)}};
    for (const char* name : {"mdef", "means", "variances", "sendump"})
        inputs[name] = engine::Sha256::HexOfFile(sources.AcousticModel / name);
    return engine::Sha256::Hex(inputs.dump());
}

}  // namespace

fs::path AcousticAdaptation::TrainerDir() {
    for (const char* dir : {"/usr/lib/sphinxtrain", "/usr/libexec/sphinxtrain"})
        if (fs::exists(fs::path(dir) / "bw")) return dir;
    throw std::runtime_error(
        "acoustic adaptation: sphinxtrain's bw is not installed (Debian package sphinxtrain)");
}

void AcousticAdaptation::WriteMixtureWeights(const fs::path& sendump, const fs::path& out) {
    std::ifstream in(sendump, std::ios::binary);
    if (!in) throw std::runtime_error("acoustic adaptation: cannot read " + sendump.string());
    // Header strings, each with its length, up to an empty one.
    for (std::uint32_t length = ReadWord(in); in && length != 0; length = ReadWord(in)) {
        std::string text(length, '\0');
        in.read(text.data(), length);
        // The cluster_count header is accepted with a count of 0, meaning one plain byte per
        // weight as read below.
        if (text.starts_with("cluster_count") && text.find(" 0") == std::string::npos)
            throw std::runtime_error("acoustic adaptation: clustered sendump files are not read");
    }
    const std::uint32_t densities = ReadWord(in), senones = ReadWord(in);
    constexpr std::uint32_t Streams = 3;
    // Checks the counts before they size the buffers, so a file of another kind fails here and not
    // in a huge allocation.
    if (!in || densities == 0 || senones == 0 || densities > 4096 || senones > 1'000'000)
        throw std::runtime_error("acoustic adaptation: " + sendump.string() + " is not a sendump file");
    // Stored per stream and density, all senones in a row, as -log1.0001 of the weight shifted by 10.
    std::vector<float> weights(std::size_t(senones) * Streams * densities);
    std::vector<unsigned char> row(senones);
    for (std::uint32_t f = 0; f < Streams; ++f)
        for (std::uint32_t d = 0; d < densities; ++d) {
            // The file runs by stream, density, senone; the output needs senone, stream, density.
            // With 128 densities, s = 2, f = 1, d = 5 lands at (2 * 3 + 1) * 128 + 5 = 901. A byte
            // of 0 means weight 1, and a byte of 10 means 1.0001 to the power -10240, about 0.359.
            in.read(reinterpret_cast<char*>(row.data()), senones);
            for (std::uint32_t s = 0; s < senones; ++s)
                weights[(std::size_t(s) * Streams + f) * densities + d] =
                    static_cast<float>(std::pow(1.0001, -double(row[s] << 10)));
        }
    // One check is enough for all rows, as a stream that has failed stays failed.
    if (!in) throw std::runtime_error("acoustic adaptation: " + sendump.string() + " is cut short");
    // Rounding to bytes leaves sums that are not exactly 1, so each senone's weights within a
    // stream are scaled back to 1. The sum cannot be zero: even a byte of 255 gives about 4.6e-12.
    for (std::size_t at = 0; at < weights.size(); at += densities) {
        double sum = 0;
        for (std::size_t d = 0; d < densities; ++d)
            sum += weights[at + d];
        for (std::size_t d = 0; d < densities; ++d)
            weights[at + d] = static_cast<float>(weights[at + d] / sum);
    }
    std::ofstream file(out, std::ios::binary);
    file << "s3\nversion 1.0\nchksum0 yes\nendhdr\n";
    const std::uint32_t magic = 0x11223344;
    // This word and the final sum bypass CheckedWriter, so neither enters the checksum.
    file.write(reinterpret_cast<const char*>(&magic), 4);
    CheckedWriter writer{file};
    for (std::uint32_t dimension : {senones, Streams, densities, std::uint32_t(weights.size())})
        writer.Word(dimension);
    for (float w : weights)
        writer.Float(w);
    const std::uint32_t sum = writer.sum;
    file.write(reinterpret_cast<const char*>(&sum), 4);
    if (!file) throw std::runtime_error("acoustic adaptation: cannot write " + out.string());
}

bool AcousticAdaptation::Build(const AdaptationSources& sources, const fs::path& outDir) {
    const std::string fingerprint = Fingerprint(sources);
    const auto stamp = outDir / "inputs.sha256";
    // The stamp alone is not enough: a result that was deleted is built again.
    if (engine::Files::Exists(stamp) && engine::Files::ReadText(stamp) == fingerprint &&
        engine::Files::Exists(outDir / Wideband) && engine::Files::Exists(outDir / Narrowband))
        return false;
    const fs::path work = outDir / "work";
    // Clears what an earlier, unfinished run may have left, so old statistics cannot mix with new
    // ones.
    fs::remove_all(work);
    const fs::path hmm = work / "hmm";
    fs::create_directories(hmm);
    // bw expects a whole model in one folder: these are copied as they are, while mdef.txt and
    // mixture_weights are converted below.
    for (const char* name : {"means", "variances", "transition_matrices", "feat.params", "noisedict"})
        fs::copy_file(sources.AcousticModel / name, hmm / name);
    Run("pocketsphinx_mdef_convert -text " + Quoted(sources.AcousticModel / "mdef") + " " +
            Quoted(hmm / "mdef.txt"),
        work / "mdef.log", "pocketsphinx_mdef_convert");
    WriteMixtureWeights(sources.AcousticModel / "sendump", hmm / "mixture_weights");
    const auto [wide, narrow] = Recordings(sources, work);
    // The two transforms are independent: estimated side by side.
    std::exception_ptr failure;
    // An exception that leaves a thread ends the program, so it is stored here and thrown again
    // after the join. The join also makes reading failure safe without a lock.
    std::thread narrowband([&] {
        try {
            Estimate(sources, narrow, hmm, work / "narrow", outDir / Narrowband);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    Estimate(sources, wide, hmm, work / "wide", outDir / Wideband);
    narrowband.join();
    if (failure) std::rethrow_exception(failure);
    // Written after both transforms, so a run that stops early leaves no stamp for its inputs.
    engine::Files::WriteAtomic(stamp, fingerprint);
    fs::remove_all(work);
    return true;
}

}  // namespace velunora::tools
