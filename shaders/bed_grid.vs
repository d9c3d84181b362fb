#version 330 core
// The bed grid's line ends, in the model file's frame (BedGrid.h).
layout (location = 0) in vec3 aPos;

uniform mat4 modelViewProjection;

void main()
{
    gl_Position = modelViewProjection * vec4(aPos, 1.0);
}
