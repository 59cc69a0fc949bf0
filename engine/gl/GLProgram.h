// One linked shader pair of the GL backend. The sources are written once for both GLSL ES
// 1.00 and desktop GLSL 1.10/1.20, so the same program runs on OpenGL ES 2.0 and OpenGL 2.1.
#pragma once
#include <GLES2/gl2.h>

#include <string>

namespace engine {

class GLProgram {
  public:
    GLProgram() = default;
    ~GLProgram();
    GLProgram(const GLProgram&) = delete;
    GLProgram& operator=(const GLProgram&) = delete;

    // Compiles and links; false with the driver's log in error. `es` adds the GLSL ES
    // version line that desktop compilers would reject.
    bool build(const char* vertexSource, const char* fragmentSource, bool es, std::string& error);
    // Forgets the program without deleting it: its context is gone.
    void abandon() { program_ = 0; }
    void destroy();

    GLuint id() const { return program_; }
    GLint attribute(const char* name) const { return glGetAttribLocation(program_, name); }
    GLint uniform(const char* name) const { return glGetUniformLocation(program_, name); }

  private:
    GLuint program_ = 0;
};

} // namespace engine
