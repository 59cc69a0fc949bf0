// Shader compilation with the driver's messages kept, so a broken driver or source is
// reported instead of drawing nothing.
#include "GLProgram.h"

#include <vector>

namespace engine {

namespace {

// Builds one GL program from a vertex and a fragment source and passes the driver's messages back
// as text. build() drops the old program, compiles both shaders, fixes the attribute locations and
// links; program_ is set only after a successful link, so a failed build leaves id() at 0. The
// calls need a current GL context.
std::string infoLog(GLuint object, bool isProgram) {
    GLint length = 0;
    if (isProgram)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // The reported length counts the closing zero, so 1 means an empty log.
    if (length <= 1)
        return "(no log)";
    std::vector<char> text(size_t(length) + 1, '\0');
    if (isProgram)
        glGetProgramInfoLog(object, length, nullptr, text.data());
    else
        glGetShaderInfoLog(object, length, nullptr, text.data());
    return text.data();
}

GLuint compile(GLenum kind, const char* source, bool es, std::string& error) {
    // GLSL ES needs its version line first; desktop GLSL 1.10 has none and no precision.
    const char* header = es ? "#version 100\n" : "";
    // The precision line is guarded by GL_ES because a fragment shader in GLSL ES has no default
    // float precision.
    const char* guard = "#ifdef GL_ES\nprecision mediump float;\n#endif\n";
    const char* parts[3] = {header, guard, source};
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 3, parts, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        error = std::string(kind == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                " shader: " + infoLog(shader, false);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

GLProgram::~GLProgram() {
    destroy();
}

void GLProgram::destroy() {
    // Clearing program_ makes a second destroy(), or the destructor after it, do nothing.
    if (program_)
        glDeleteProgram(program_);
    program_ = 0;
}

bool GLProgram::build(const char* vertexSource, const char* fragmentSource, bool es, std::string& error) {
    destroy();
    GLuint vs = compile(GL_VERTEX_SHADER, vertexSource, es, error);
    if (!vs)
        return false;
    GLuint fs = compile(GL_FRAGMENT_SHADER, fragmentSource, es, error);
    if (!fs) {
        glDeleteShader(vs);
        return false;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    // Fixed locations let every program share one vertex layout set-up.
    glBindAttribLocation(program, 0, "a_position");
    glBindAttribLocation(program, 1, "a_texCoord");
    glBindAttribLocation(program, 2, "a_color");
    // Attribute bindings take effect only at a link, so they have to be made before this call.
    glLinkProgram(program);
    // The shaders are only marked for deletion while attached; GL frees them together with the
    // program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        error = "link: " + infoLog(program, true);
        glDeleteProgram(program);
        return false;
    }
    program_ = program;
    return true;
}

} // namespace engine
