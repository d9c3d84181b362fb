#version 330 core
// Built twice, as the vertex shader is: with FACES_FROM_SURFACE defined, each pixel is
// lit by the plane of its own triangle, so a mesh without normals can share its corners.
out vec4 FragColor;

in vec4 FragPosAndU;
#ifndef FACES_FROM_SURFACE
in vec4 NormalAndV;
#endif
#ifdef CORNER_COLOURS
flat in vec3 CornerColour;
#endif

uniform vec3 objectColor;
uniform vec3 lightColor;
uniform vec3 lightPos;
uniform vec3 viewPos;
uniform sampler2D texture_diffuse1;
uniform bool hasDiffuseTexture;

void main()
{
    vec3 FragPos = FragPosAndU.xyz;
#ifdef CORNER_COLOURS
    vec3 baseColor = CornerColour;
#else
    vec3 baseColor = objectColor;
#endif
#ifdef FACES_FROM_SURFACE
    // The position's change to the neighbouring pixels lies in the triangle's plane.
    vec3 Normal = cross(dFdx(FragPos), dFdy(FragPos));
#else
    vec3 Normal = NormalAndV.xyz;
    vec2 TexCoords = vec2(FragPosAndU.w, NormalAndV.w);
    if (hasDiffuseTexture) baseColor = texture(texture_diffuse1, TexCoords).rgb;
#endif

    // Printable models are often open or wound inconsistently: light both sides.
    float normalLength = length(Normal);
    vec3 normal = normalLength > 0.0 ? Normal / normalLength : vec3(0.0);
#ifdef FACES_FROM_SURFACE
    // A face seen from its back is lit as if turned to the eye; so is a plane found
    // from the surface, whichever way the screen's axes run.
    if (dot(normal, viewPos - FragPos) < 0.0) normal = -normal;
#else
    if (!gl_FrontFacing) normal = -normal;
#endif

    vec3 ambient = 0.2 * lightColor;

    vec3 lightDirection = normalize(lightPos - FragPos);
    vec3 diffuse = max(dot(normal, lightDirection), 0.0) * lightColor;

    vec3 viewDirection = normalize(viewPos - FragPos);
    vec3 reflected = reflect(-lightDirection, normal);
    // The 32nd power by five squarings: the same value, without an exp and a log.
    float shine = max(dot(viewDirection, reflected), 0.0);
    shine *= shine;
    shine *= shine;
    shine *= shine;
    shine *= shine;
    shine *= shine;
    vec3 specular = 0.4 * shine * lightColor;

    FragColor = vec4((ambient + diffuse) * baseColor + specular, 1.0);
}
