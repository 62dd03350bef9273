// qlm: the Quillmar engine.
#include <cstring>
#include <iostream>

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "qlm 0.1.0\n";
        return 0;
    }
    std::cout << "usage: qlm serve | --version | --help\n";
    return argc == 2 && std::strcmp(argv[1], "--help") == 0 ? 0 : 2;
}
