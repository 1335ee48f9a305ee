// kvtdfm: the dialog file writer.
//   kvtdfm SOURCE.txt TARGET.dfm   writes the resource file (header and binary stream) of a text form
//   kvtdfm --text FILE.dfm         prints a stored dialog file in its text form
// Exit code 0 on success, 1 with a message on standard error otherwise.
#include "ui/form_stream.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot open " + path);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file || !file.write(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        throw std::runtime_error("cannot write " + path);
}

} // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 3 && std::string(argv[1]) == "--text") {
            std::cout << ui::FormatFormText(ui::ReadFormResourceFile(argv[2]));
            return 0;
        }
        if (argc != 3) {
            std::cerr << "usage: kvtdfm SOURCE.txt TARGET.dfm | kvtdfm --text FILE.dfm\n";
            return 1;
        }
        ui::FormObject root = ui::ParseFormText(ReadAll(argv[1]));
        WriteAll(argv[2], ui::WrapFormResource(root.className, ui::WriteFormStream(root)));
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "kvtdfm: " << error.what() << "\n";
        return 1;
    }
}
