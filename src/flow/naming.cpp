#include "flow/naming.h"

#include <sys/stat.h>

#include <cerrno>
#include <set>

#include "outputs/shown_name.h"

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Bytes in the sequence this lead byte starts; 0 when it starts none.
std::size_t sequence_length(unsigned char lead) {
    if (lead >= 0xF8) return 0;
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 0;
}

bool missing(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::string folded(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool calculator_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

} // namespace

std::string cut_to_bytes(const std::string& text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    std::size_t cut = max_bytes;
    if (is_continuation(static_cast<unsigned char>(text[cut]))) {
        // Back to the lead byte; its character goes only when it runs past
        // the limit. Stray continuation bytes are cut like any other byte.
        for (std::size_t back = 1; back <= 3 && back <= cut; ++back) {
            const auto c = static_cast<unsigned char>(text[cut - back]);
            if (is_continuation(c)) continue;
            if (sequence_length(c) > back) cut -= back;
            break;
        }
    }
    return text.substr(0, cut);
}

PathParts split_path(const std::string& path) {
    PathParts parts;
    std::size_t start = path.find_first_not_of(' ');
    if (start == std::string::npos) return parts;
    // The drive and directory are kept whole however long they are: cutting
    // them would put the file somewhere else. Only name and extension are cut.
    std::string rest = path.substr(start);

    if (rest.size() >= 2 && rest[1] == ':') {
        parts.drive = rest.substr(0, 2);
        rest.erase(0, 2);
    }
    std::size_t last_sep = std::string::npos;
    for (std::size_t i = 0; i < rest.size(); ++i)
        if (is_separator(rest[i])) last_sep = i;
    std::size_t component_start = last_sep == std::string::npos ? 0 : last_sep + 1;
    parts.directory = rest.substr(0, component_start);
    std::string component = rest.substr(component_start);
    if (component == "." || component == "..") {
        parts.directory += component;
        return parts;
    }
    std::size_t dot = component.rfind('.');
    if (dot != std::string::npos) {
        parts.extension = cut_to_bytes(component.substr(dot), 4);
        component.erase(dot);
    }
    parts.name = cut_to_bytes(component, 8);
    return parts;
}

std::string merge_path(const PathParts& parts) {
    std::string out = parts.drive + parts.directory;
    if (!parts.directory.empty() && !is_separator(parts.directory.back())) out += '/';
    out += parts.name;
    if (!parts.extension.empty() && parts.extension.front() != '.') out += '.';
    out += parts.extension;
    return out;
}

Naming work_out_names(const std::vector<std::string>& positional) {
    Naming naming;
    const std::string& first = positional.at(0);
    const bool has_output = positional.size() >= 2;

    PathParts source = split_path(has_output ? positional[1] : first);
    // A bare directory as argument 2 takes the picture's name.
    if (source.name.empty()) source.name = split_path(first).name;
    source.extension = ".85S";

    if (has_output) {
        naming.output_path = merge_path(source);
    } else {
        // Written to the current directory, not next to the picture.
        naming.output_path = source.name + source.extension;
    }
    naming.variable_name = positional.size() >= 3 ? cut_to_bytes(positional[2], 8) : source.name;
    naming.input_path = first;
    if (first.find('.') == std::string::npos) {
        naming.input_path += ".pcx";
        // DOS found either spelling; here only an existing upper-case one is
        // taken. A picture saved without an extension (a browser's
        // "download") is taken as it is.
        // Anything else there by that name (a folder, a link that loops) is
        // opened as it is too, so the reader says what it is rather than
        // that NAME.pcx is missing.
        if (missing(naming.input_path) && exists(first + ".PCX"))
            naming.input_path = first + ".PCX";
        else if (missing(naming.input_path) && exists(first))
            naming.input_path = first;
    }
    return naming;
}

Outcome<> check_variable_name(const std::string& name) {
    if (name.empty())
        return failure("the variable name is empty, and the calculator cannot use a variable without a name; "
                       "give one as the third argument");
    return {};
}

std::vector<std::string> make_names_unique(const std::vector<std::string>& names) {
    return make_names_unique(names, [](const std::string&) { return false; });
}

std::vector<std::string> make_names_unique(const std::vector<std::string>& names,
                                           const std::function<bool(const std::string&)>& unusable) {
    std::vector<std::string> unique;
    std::set<std::string> taken;
    for (const std::string& name : names) {
        std::string chosen = name;
        for (int n = 2; taken.count(folded(chosen)) != 0 || unusable(chosen); ++n) {
            const std::string ending = std::to_string(n);
            chosen = cut_to_bytes(name, 8 - ending.size()) + ending;
        }
        taken.insert(folded(chosen));
        unique.push_back(chosen);
    }
    return unique;
}

std::optional<std::string> variable_name_warning(const std::string& name) {
    if (name.empty()) return std::nullopt;
    bool typable = calculator_letter(name[0]);
    for (char c : name) typable = typable && (calculator_letter(c) || (c >= '0' && c <= '9'));
    if (typable) return std::nullopt;
    return "the variable name \"" + shown_name(name) +
           "\" is written as given, but the calculator cannot type it: a name it can type is letters "
           "and digits (A-Z, a-z, 0-9) starting with a letter, such as ROCKET";
}
