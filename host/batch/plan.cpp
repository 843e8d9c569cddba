/*
 * Turns command-line arguments into the list of conversions one shard carries out. plan gathers
 * files and unusable arguments into one list, gives each item its output and finds clashes over
 * that whole list, and only then drops what inShard refuses. Names and clash messages therefore do
 * not depend on the shard. The list's order matters, since the first item to claim an output keeps
 * it.
 */
#include "host/batch/plan.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

namespace batch {

namespace fs = std::filesystem;

namespace {

bool isAnimationName(const fs::path& p) {
    std::string ext = p.extension().string();
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".fli" || ext == ".flc" || ext == ".flh" || ext == ".dta" || ext == ".flx";
}

bool decimal(const std::string& s, uint32_t& out) {
    // Nine digits at most keep the value within 32 bits. The digits are checked first because
    // strtoul would accept a sign or leading spaces.
    if (s.empty() || s.size() > 9 || !std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
    out = uint32_t(std::strtoul(s.c_str(), nullptr, 10));
    return true;
}

}  // namespace

bool parseShard(const std::string& text, Shard& out, std::string& error) {
    size_t slash = text.find('/');
    Shard s;
    // With N = 4, 3/4 is the last shard and 4/4 is refused. Refusing a count of 0 keeps inShard
    // from dividing by zero; out is written only on success.
    if (slash == std::string::npos || !decimal(text.substr(0, slash), s.index) ||
        !decimal(text.substr(slash + 1), s.count) || s.count == 0 || s.index >= s.count) {
        error = "--shard takes I/N, a shard I from 0 to N-1 of N, not \"" + text + "\"";
        return false;
    }
    out = s;
    return true;
}

uint64_t pathHash(const std::string& relative) {
    uint64_t h = 0xcbf29ce484222325ull;
    // Bytes are taken as unsigned so that those above 127 hash alike whether char is signed or
    // not.
    for (unsigned char c : relative) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

bool inShard(const std::string& relative, const Shard& shard) {
    return pathHash(relative) % shard.count == shard.index;
}

std::vector<Item> plan(const std::vector<std::string>& inputs, const std::string& exportDir,
                       const std::string& format, bool recursive, const Shard& shard) {
    std::vector<Item> all;
    for (const std::string& arg : inputs) {
        std::error_code ec;
        if (fs::is_directory(arg, ec)) {
            std::vector<Item> found;
            auto take = [&](const fs::directory_entry& e) {
                std::error_code fe;
                if (!e.is_regular_file(fe) || !isAnimationName(e.path())) return;
                found.push_back({e.path().string(), e.path().lexically_relative(arg).generic_string(), "", ""});
            };
            const auto opts = fs::directory_options::skip_permission_denied;
            if (recursive)
                for (auto it = fs::recursive_directory_iterator(arg, opts, ec); !ec && it != fs::end(it);
                     it.increment(ec))
                    take(*it);
            else
                for (auto it = fs::directory_iterator(arg, opts, ec); !ec && it != fs::end(it); it.increment(ec))
                    take(*it);
            // An error ends the walk, but the files found before it stay in the list beside this
            // item.
            if (ec) all.push_back({arg, fs::path(arg).filename().string(), "", "cannot read the folder: " + ec.message()});
            // Directory iteration has no guaranteed order; sorting makes the owner of a clashing
            // output repeatable.
            std::sort(found.begin(), found.end(), [](const Item& a, const Item& b) { return a.relative < b.relative; });
            all.insert(all.end(), found.begin(), found.end());
        } else if (fs::exists(arg, ec)) {
            all.push_back({arg, fs::path(arg).filename().string(), "", ""});
        } else {
            all.push_back({arg, fs::path(arg).filename().string(), "", "no such file or folder"});
        }
    }
    // The outputs, the clashes told apart by the input's own extension.
    const std::string ext = "." + format;
    auto outputOf = [&](const Item& it, bool keepExtension) {
        fs::path rel(it.relative);
        return (fs::path(exportDir) / (keepExtension ? rel.string() + ext : rel.replace_extension(ext).string()))
            .lexically_normal()
            .string();
    };
    // Being sets, these count distinct paths: a.fli and a.flc give two and both are renamed, while
    // a.fli twice gives one and is left to the owner check.
    std::map<std::string, std::set<std::string>> names;  // an output and the inputs' paths that give it
    for (Item& it : all) names[it.output = outputOf(it, false)].insert(it.relative);
    std::map<std::string, std::string> owner;
    for (Item& it : all) {
        if (names[it.output].size() > 1) it.output = outputOf(it, true);
        // emplace leaves an earlier owner in place, so the later item gets the problem, unless it
        // already has one.
        auto [at, fresh] = owner.emplace(it.output, it.input);
        if (!fresh && it.problem.empty()) it.problem = "the same output as " + at->second;
    }
    std::vector<Item> mine;
    for (Item& it : all)
        if (inShard(it.relative, shard)) mine.push_back(std::move(it));
    return mine;
}

}  // namespace batch
