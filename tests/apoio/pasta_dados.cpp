// Pasta temporária e fixture da pasta de dados: ver pasta_dados.hpp.
#include "tests/apoio/pasta_dados.hpp"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "core/database/database.hpp"
#include "tests/apoio/processo.hpp"

namespace apoio {

std::string ler_arquivo(const std::filesystem::path& arquivo) {
  std::ifstream f(arquivo, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

PastaTemporaria::PastaTemporaria(const std::string& prefixo) {
  std::string modelo = "/tmp/" + prefixo + "XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so from here on modelo holds the real folder name.
  if (mkdtemp(modelo.data()) == nullptr) {
    throw std::runtime_error("Não foi possível criar a pasta temporária " + modelo + ".");
  }
  caminho_ = modelo;
}

PastaTemporaria::~PastaTemporaria() {
  // Sem exceção no destrutor: uma sobra em /tmp não deve derrubar o teste.
  std::error_code ec;
  std::filesystem::remove_all(caminho_, ec);
}

std::string sqlite(const std::filesystem::path& arquivo, const std::string& sql) {
  int st = 0;
  std::string s = executar(
      "sqlite3 " + aspas_shell(arquivo.string()) + " " + aspas_shell(sql) + " 2>&1", &st);
  // A failure is recorded without throwing, and the returned text then includes what sqlite3 wrote
  // to standard error.
  EXPECT_EQ(st, 0) << s;
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// The folder is created here and not in the constructor, and LOCALAPPDATA is set again for each
// test.
void PastaDados::SetUp() {
  temporaria_.emplace(prefixo_);
  raiz = temporaria_->caminho();
  setenv("LOCALAPPDATA", raiz.c_str(), 1);
  quelta::database::encerrar();
}

void PastaDados::TearDown() {
  // The database is shut down before the folder is deleted, so that no connection still has files
  // open in it.
  quelta::database::encerrar();
  temporaria_.reset();
}

}  // namespace apoio
