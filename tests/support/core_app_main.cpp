#include <QCoreApplication>

#include <gtest/gtest.h>

// Test programs whose code reaches the portal: the HTTP client needs a Qt application, as it has in
// the program.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
