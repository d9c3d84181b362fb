// Decoding a texture image and uploading it as a mipmapped GL 2D texture.
#pragma once

#include <string>

// Path of a texture named by a material, beside the model in `folder`: both kinds of
// separator in the name become the platform's, and an empty folder leaves the name
// alone; an absolute name is used as it stands.
std::string joinTexturePath(const std::string& folder, const std::string& name);

// GL pixel format for an 8-bit image of the given channel count: 1 GL_RED, 3 GL_RGB,
// 4 GL_RGBA, and 2 (grey with alpha, widened on upload) GL_RGBA; 0 for other counts.
unsigned int textureFormatFor(int channels);

// Loads `name` from `folder` into a new GL texture and returns its name; the name is
// fresh even when the file cannot be read (then the texture holds no image and
// "Texture failed to load at path: <name>" is printed unless `report` is false). Needs
// a current GL context.
unsigned int loadTextureFile(const std::string& name, const std::string& folder, bool* hasImage = nullptr,
                             bool report = true);
