#version 330 core
// Vertex inputs follow the vertex records of the mesh buffers (Mesh.h); a mesh without
// texture coordinates leaves location 2 unset, which reads as zero.
//
// Built twice: as it stands, and with FACES_FROM_SURFACE defined for meshes that bring
// no normals and no texture coordinates, which pass on the position alone; with
// CORNER_COLOURS as well for such meshes whose corners carry their triangle's colour.
layout (location = 0) in vec3 aPos;
#ifndef FACES_FROM_SURFACE
layout (location = 1) in vec3 aNormal;
layout (location = 2) in vec2 aTexCoords;
#endif
#ifdef CORNER_COLOURS
layout (location = 3) in vec4 aColour;
flat out vec3 CornerColour;
#endif

// The texture coordinates ride in the fourth components: two interpolated vectors cost
// the rasteriser less per triangle than three, and each part is interpolated as before.
out vec4 FragPosAndU;
#ifndef FACES_FROM_SURFACE
out vec4 NormalAndV;
#endif

// The lighting happens in the model's own frame (the pane turns the light and the eye
// the other way), so each vertex costs one matrix-vector product and no more.
uniform mat4 modelViewProjection;

void main()
{
#ifdef FACES_FROM_SURFACE
    FragPosAndU = vec4(aPos, 0.0);
#else
    FragPosAndU = vec4(aPos, aTexCoords.x);
    NormalAndV = vec4(aNormal, aTexCoords.y);
#endif
#ifdef CORNER_COLOURS
    CornerColour = aColour.rgb;
#endif
    gl_Position = modelViewProjection * vec4(aPos, 1.0);
}
