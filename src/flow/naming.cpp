#include "flow/naming.h"

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

} // namespace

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
        parts.extension = component.substr(dot, 4);
        component.erase(dot);
    }
    parts.name = component.substr(0, 8);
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
    naming.variable_name = positional.size() >= 3 ? positional[2].substr(0, 8) : source.name;
    naming.input_path = first.find('.') == std::string::npos ? first + ".pcx" : first;
    return naming;
}
