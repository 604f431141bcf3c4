// Bibliotecas carregadas em tempo de execução (as nativas fiscais e de impressora): abrir pelo
// caminho, achar uma função exportada, descarregar; e a pasta de busca de DLLs que o Windows
// oferece para as dependências da biblioteca. Aqui (Linux) é dlopen/dlsym e a pasta de busca não
// existe: o token é nulo.
//
//   std::string erro;
//   auto b = plataforma::BibliotecaDinamica::carregar("/opt/lib/ACBrNFe64.dll", erro);
//   if (!b) ... erro diz por quê;  void* f = b.simbolo("NFE_Versao");
//
// Uma instância pertence a quem a carregou; pode ser usada de qualquer thread.
#pragma once

#include <filesystem>
#include <string>

namespace quelta::plataforma {

class BibliotecaDinamica {
 public:
  BibliotecaDinamica() = default;
  BibliotecaDinamica(BibliotecaDinamica&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
  BibliotecaDinamica& operator=(BibliotecaDinamica&& o) noexcept;
  BibliotecaDinamica(const BibliotecaDinamica&) = delete;
  BibliotecaDinamica& operator=(const BibliotecaDinamica&) = delete;
  ~BibliotecaDinamica() { descarregar(); }

  // Carrega o arquivo; na recusa do sistema devolve uma instância vazia e põe o texto em erro.
  static BibliotecaDinamica carregar(const std::filesystem::path& arquivo, std::string& erro);
  // Endereço da função exportada com esse nome, ou nulo.
  void* simbolo(const char* nome) const;
  void descarregar();
  explicit operator bool() const { return h_ != nullptr; }

 private:
  void* h_ = nullptr;
};

// Acrescenta a pasta às pastas de busca de DLLs do processo, onde o sistema oferece isso, e
// devolve o token para removê-la (nulo quando não há o que remover).
void* adicionar_pasta_dll(const std::filesystem::path& pasta);
void remover_pasta_dll(void* token);

}  // namespace quelta::plataforma
