// The completion scripts, written from the options the program parses: an option added
// there completes in every shell with no more work.
#include "Completions.h"

#include <algorithm>
#include <vector>

namespace {

// The kind of value an option takes, which decides what each shell offers after the option's name;
// None is a flag, after which nothing is offered.
enum class ValueKind { None, Folder, File, Choice, Number };

// One named option as the script writers need it: names without their dashes (each writer adds "-"
// or "--"), the help text, and for a choice its allowed values.
struct OptionWords {
    std::vector<std::string> shortNames;  // "C"
    std::vector<std::string> longNames;   // "directory"
    std::string help;
    ValueKind value = ValueKind::None;
    std::vector<std::string> choices;
};

// What an option's value is, from its type name: "DIR" a folder, "TEXT:{a,b}" (a set of
// allowed values) a choice, "N" a number (nothing to offer), anything else a file.
void ReadValue(const CLI::Option& option, OptionWords& words) {
    // An option that takes no value keeps ValueKind::None.
    if (option.get_expected_max() == 0) return;  // a flag
    const std::string type = option.get_type_name();
    // For "TEXT:{a,b}": open is 4 and close is 9, so the list is substr(6, 3), which is "a,b".
    const size_t open = type.find(":{"), close = type.rfind('}');
    if (open != std::string::npos && close != std::string::npos && close > open) {
        words.value = ValueKind::Choice;
        const std::string list = type.substr(open + 2, close - open - 2);
        // The test is start <= size, so the piece after the last comma is kept. For "a,b": the
        // comma at 1 gives "a", then find returns npos, clamped to 3, which gives "b", and start 4
        // ends the loop. An empty list "" gives one empty choice.
        for (size_t start = 0; start <= list.size();) {
            const size_t comma = std::min(list.find(',', start), list.size());
            words.choices.push_back(list.substr(start, comma - start));
            start = comma + 1;
        }
    } else {
        // Only a type starting with "DIR" is a folder, and only "N" or "N:…" is a number. "NAME"
        // matches neither, so --member completes as a file.
        words.value = type.compare(0, 3, "DIR") == 0 ? ValueKind::Folder
                      : type.compare(0, 2, "N:") == 0 || type == "N" ? ValueKind::Number
                                                                     : ValueKind::File;
    }
}

// Positional options are skipped, so IMAGE gets no entry here; each script completes it on its
// own, zsh with its '1:IMAGE:_files' and bash in its default arm. The order is the order
// get_options returns.
std::vector<OptionWords> NamedOptions(const CLI::App& app) {
    std::vector<OptionWords> found;
    for (const CLI::Option* option : app.get_options()) {
        if (!option->nonpositional()) continue;
        OptionWords words;
        words.shortNames = option->get_snames();
        words.longNames = option->get_lnames();
        words.help = option->get_description();
        ReadValue(*option, words);
        found.push_back(words);
    }
    return found;
}

std::string Joined(const std::vector<std::string>& words, const std::string& prefix, const std::string& separator) {
    std::string text;
    // The prefix goes before every word and the separator only between words: {"a","b"} with "-"
    // and "|" gives "-a|-b", and an empty vector gives "".
    for (const std::string& word : words) text += (text.empty() ? "" : separator) + prefix + word;
    return text;
}

// `text` inside single quotes, for any of the three shells.
std::string Quoted(const std::string& text, const std::string& quoteInside) {
    // Each single quote in the text becomes quoteInside. zsh passes '\'' (close, escaped quote,
    // reopen), and fish passes \', which fish reads as a quote inside single quotes.
    std::string out = "'";
    for (char c : text) out += c == '\'' ? quoteInside : std::string(1, c);
    return out + "'";
}

// The bash function decides on the previous word. Each option that takes a value has its own case
// arm, whose names are joined by "|" as bash alternatives, such as "-C|--directory".
std::string BashScript(const std::string& program, const std::vector<OptionWords>& options) {
    std::string folders, cases, all;
    for (const OptionWords& option : options) {
        const std::string names = Joined(option.shortNames, "-", "|") + (option.shortNames.empty() ? "" : "|") +
                                  Joined(option.longNames, "--", "|");
        // Every spelling of every option, separated by spaces, is offered when the current word
        // starts with '-'.
        all += (all.empty() ? "" : " ") + Joined(option.shortNames, "-", " ") + (option.shortNames.empty() ? "" : " ") +
               Joined(option.longNames, "--", " ");
        // All folder options share one pattern, which becomes a single arm after the loop.
        if (option.value == ValueKind::Folder) folders += (folders.empty() ? "" : "|") + names;
        if (option.value == ValueKind::File) cases += "        " + names + ") words=\"$(compgen -f -- \"$cur\")\" ;;\n";
        if (option.value == ValueKind::Choice)
            cases += "        " + names + ") words=\"$(compgen -W '" + Joined(option.choices, "", " ") + "' -- \"$cur\")\" ;;\n";
        // A number gets an empty reply, so nothing is offered after it.
        if (option.value == ValueKind::Number) cases += "        " + names + ") words=\"\" ;;\n";
    }
    if (!folders.empty()) cases += "        " + folders + ") words=\"$(compgen -d -- \"$cur\")\" ;;\n";
    std::string function = "_" + program;
    // For example, "marrowgate-import" gives the function name "_marrowgate_import".
    std::replace(function.begin(), function.end(), '-', '_');
    // IFS is set to a newline so that compgen's output, one match a line, splits into replies only
    // at newlines, and a file name with spaces stays one reply. With -o filenames, bash treats the
    // replies as file names.
    return "# bash completion for " + program + "\n" + function + "() {\n"
           "    local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"${COMP_WORDS[COMP_CWORD-1]}\" words\n"
           "    case \"$prev\" in\n" + cases +
           "        *)\n"
           "            if [[ \"$cur\" == -* ]]; then words=\"$(compgen -W '" + all + "' -- \"$cur\")\"\n"
           "            else words=\"$(compgen -f -- \"$cur\")\"; fi ;;\n"
           "    esac\n"
           "    local IFS=$'\\n'\n"
           "    COMPREPLY=($words)\n"
           "}\n"
           "complete -o filenames -F " + function + " " + program + "\n";
}

// _arguments takes "[help]" after the names: brackets and colons in it are escaped.
std::string ZshHelp(const std::string& help) {
    std::string out;
    // A backslash is escaped too, so one already in the help is not read as an escape.
    for (char c : help) out += (c == '[' || c == ']' || c == ':' || c == '\\') ? std::string("\\") + c : std::string(1, c);
    return out;
}

// Each name of an option becomes one _arguments spec; -s lets single-letter options be stacked.
std::string ZshScript(const std::string& program, const std::vector<OptionWords>& options) {
    std::string specs;
    for (const OptionWords& option : options) {
        std::vector<std::string> names;
        for (const std::string& name : option.shortNames) names.push_back("-" + name);
        for (const std::string& name : option.longNames) names.push_back("--" + name);
        std::string action;
        switch (option.value) {
        case ValueKind::None: break;
        case ValueKind::Folder: action = ":DIR:_directories"; break;
        case ValueKind::File: action = ":FILE:_files"; break;
        case ValueKind::Choice: action = ":VALUE:(" + Joined(option.choices, "", " ") + ")"; break;
        // An action of a single space makes zsh show the message "N" with no matches.
        case ValueKind::Number: action = ":N: "; break;
        }
        const std::string tail = "[" + ZshHelp(option.help) + "]" + action;
        // An option with several names puts an exclusion list such as "(-C --directory)" before
        // each of them, so once one spelling is given the other is not offered again.
        if (names.size() == 1) {
            specs += "    " + Quoted(names[0] + tail, "'\\''") + " \\\n";
        } else {  // each name excludes the others
            const std::string exclusion = "(" + Joined(names, "", " ") + ")";
            for (const std::string& name : names) specs += "    " + Quoted(exclusion + name + tail, "'\\''") + " \\\n";
        }
    }
    // Each spec ends with " \", which continues the command, and the last spec completes the first
    // positional argument, the image, with files.
    return "#compdef " + program + "\n# zsh completion for " + program + "\n_arguments -s \\\n" + specs +
           "    '1:IMAGE:_files'\n";
}

std::string FishScript(const std::string& program, const std::vector<OptionWords>& options) {
    std::string lines = "# fish completion for " + program + "\n";
    for (const OptionWords& option : options) {
        std::string line = "complete -c " + program;
        for (const std::string& name : option.shortNames) line += " -s " + name;
        for (const std::string& name : option.longNames) line += " -l " + name;
        // -x takes a value and offers no files, so the folder and choice arms give their own
        // candidates with -a. -r -F takes a value and offers files.
        switch (option.value) {
        case ValueKind::None: break;
        case ValueKind::Folder: line += " -x -a '(__fish_complete_directories)'"; break;
        case ValueKind::File: line += " -r -F"; break;
        case ValueKind::Choice: line += " -x -a " + Quoted(Joined(option.choices, "", " "), "\\'"); break;
        case ValueKind::Number: line += " -x"; break;
        }
        std::string help;
        for (char c : option.help) help += c == '\\' ? std::string("\\\\") : std::string(1, c);
        lines += line + " -d " + Quoted(help, "\\'") + "\n";
    }
    return lines;
}

}  // namespace

// These are the values --completion accepts, through CLI::IsMember in main.
const std::vector<std::string>& CompletionShells() {
    static const std::vector<std::string> shells = {"bash", "zsh", "fish"};
    return shells;
}

// Options are read from the app at the time of the call, so the script matches what the app
// parses. A shell that is not listed gives "".
std::string CompletionScript(const CLI::App& app, const std::string& shell) {
    const std::string program = app.get_name();
    const std::vector<OptionWords> options = NamedOptions(app);
    if (shell == "bash") return BashScript(program, options);
    if (shell == "zsh") return ZshScript(program, options);
    if (shell == "fish") return FishScript(program, options);
    return {};
}
