// GoogleTest's main with a Qt application object, as the program has one: the credential store runs its
// keychain calls on a thread whose events Qt delivers only in a process with such an object.
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
