/* A C program that links both installed libraries. */
#include <stdio.h>

#include <inkcolor.h>
#include <inkscreen.h>

int main(void) {
    HalftoneHandle *handle = NULL;
    if (WC4Close(NULL) != 0) return 1;
    if (HT2Open(&handle) != 0 || handle == NULL) return 1;
    HT2Close(handle);
    puts("linked inkcolor and inkscreen");
    return 0;
}
