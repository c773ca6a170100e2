// The PNG reader of the reference-image runner, compiled on its own without
// our warning flags (it is third-party code).
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
