// One GTK start-up for every test of the program.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!gtk_init_check(&argc, &argv)) {
        return 2;  // no display: the wrapper script provides one
    }
    return RUN_ALL_TESTS();
}
