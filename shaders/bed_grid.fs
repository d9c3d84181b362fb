#version 330 core
// A little darker than the pane's background (0.5, 0.5, 1.0): seen, never in the way.
out vec4 FragColor;

void main()
{
    FragColor = vec4(0.42, 0.42, 0.86, 1.0);
}
