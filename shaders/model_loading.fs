#version 330 core
out vec4 FragColor;

in vec4 FragPosAndU;
in vec4 NormalAndV;

uniform vec3 objectColor;
uniform vec3 lightColor;
uniform vec3 lightPos;
uniform vec3 viewPos;
uniform sampler2D texture_diffuse1;
uniform bool hasDiffuseTexture;

void main()
{
    vec3 FragPos = FragPosAndU.xyz;
    vec3 Normal = NormalAndV.xyz;
    vec2 TexCoords = vec2(FragPosAndU.w, NormalAndV.w);
    vec3 baseColor = objectColor;
    if (hasDiffuseTexture) baseColor = texture(texture_diffuse1, TexCoords).rgb;

    // Printable models are often open or wound inconsistently: light both sides.
    float normalLength = length(Normal);
    vec3 normal = normalLength > 0.0 ? Normal / normalLength : vec3(0.0);
    if (!gl_FrontFacing) normal = -normal;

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
