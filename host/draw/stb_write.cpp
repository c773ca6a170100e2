// The PNG encoder's implementation, compiled on its own without our warning
// flags (it is third-party code).
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include "stb_image_write.h"
