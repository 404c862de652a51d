// Another program on the desktop that puts a new API key into the credential store.
#include <QCoreApplication>

#include <exception>
#include <iostream>

#include "platform/credentials.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    QCoreApplication app(argc, argv);
    try {
        trelvik::platform::credential_store().write(argv[1]);
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }
    return 0;
}
