/* The implementation of the header-only PNG writer, for the browser build (the desktop build
   links Debian's libstb). */
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
