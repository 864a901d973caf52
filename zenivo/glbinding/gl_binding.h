// Process-wide entry-point variables of the OpenGL binding: one per bound
// name, typed with its standard prototype, null until bound. Every GL, GLU and
// context call of the viewer goes through them (glb::glBegin(...)); the
// viewer never links the GL library itself.
#pragma once

#include <GL/gl.h>
#include <GL/glu.h>

namespace glb {

#define GLB_ENTRY(name) inline decltype(&::name) name = nullptr;
GLB_ENTRY(glBegin)
GLB_ENTRY(glBindTexture)
GLB_ENTRY(glCallList)
GLB_ENTRY(glClear)
GLB_ENTRY(glDeleteTextures)
GLB_ENTRY(glDepthMask)
GLB_ENTRY(glEnable)
GLB_ENTRY(glEnd)
GLB_ENTRY(glEndList)
GLB_ENTRY(glGenLists)
GLB_ENTRY(glGenTextures)
GLB_ENTRY(glGetFloatv)
GLB_ENTRY(glGetIntegerv)
GLB_ENTRY(glGetString)
GLB_ENTRY(glLoadIdentity)
GLB_ENTRY(glMatrixMode)
GLB_ENTRY(glNewList)
GLB_ENTRY(glRotatef)
GLB_ENTRY(glTexCoord2f)
GLB_ENTRY(glTexParameterf)
GLB_ENTRY(glTexParameteri)
GLB_ENTRY(glVertex3f)
GLB_ENTRY(glViewport)
GLB_ENTRY(gluBuild2DMipmaps)
GLB_ENTRY(gluPerspective)
#undef GLB_ENTRY

} // namespace glb
