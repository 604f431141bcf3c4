// Carga de bibliotecas no Linux: dlopen com RTLD_LOCAL, para que os símbolos de uma biblioteca
// (as quatro simuladas exportam nomes de prefixos diferentes, mas as dependências delas não) não
// se misturem com os de outra.
#include "plataforma/biblioteca_dinamica.hpp"

#include <dlfcn.h>

namespace quelta::plataforma {

BibliotecaDinamica& BibliotecaDinamica::operator=(BibliotecaDinamica&& o) noexcept {
  if (this != &o) {
    descarregar();
    h_ = o.h_;
    o.h_ = nullptr;
  }
  return *this;
}

BibliotecaDinamica BibliotecaDinamica::carregar(const std::filesystem::path& arquivo, std::string& erro) {
  BibliotecaDinamica b;
  b.h_ = dlopen(arquivo.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!b.h_) {
    const char* e = dlerror();
    erro = e ? e : "erro desconhecido";
  }
  return b;
}

void* BibliotecaDinamica::simbolo(const char* nome) const {
  return h_ ? dlsym(h_, nome) : nullptr;
}

void BibliotecaDinamica::descarregar() {
  if (h_) dlclose(h_);
  h_ = nullptr;
}

void* adicionar_pasta_dll(const std::filesystem::path&) { return nullptr; }
void remover_pasta_dll(void*) {}


}  // namespace quelta::plataforma
