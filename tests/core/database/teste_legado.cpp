// Migração da instalação de arquivo único para o banco da instalação e o banco da empresa.
#include <gtest/gtest.h>

#include "core/database/database.hpp"
#include "tests/core/database/apoio_banco.hpp"

using namespace quelta;
using namespace quelta::database;
namespace fs = std::filesystem;

namespace {

const std::string CNPJ = "12345678000195";

class LegadoTeste : public apoio_banco::PastaDados {
 protected:
  fs::path legado() const { return pasta() / "quelta_pdv.db"; }
  fs::path instalacao() const { return pasta() / "quelta_instalacao.db"; }
  fs::path banco_empresa() const { return pasta() / "empresas" / (CNPJ + ".db"); }

  // Um arquivo único antigo: todas as tabelas num arquivo, a empresa com o CNPJ dado, três
  // usuários (um no grupo 2) com a coluna de grupo antiga e sem a tabela de vínculos.
  void criar_legado(const std::string& cnpj) {
    fs::create_directories(pasta());
    inicializar(legado());
    {
      Sessao s = nova_sessao();
      Registro e = s.novo("empresas");
      e.definir("razao_social", "Mercado Antigo");
      if (!cnpj.empty()) e.definir("cnpj", cnpj);
      for (const char* login : {"ana", "bia", "caio"}) {
        Registro u = s.novo("usuarios");
        u.definir("nome", std::string("Nome ") + login);
        u.definir("login", login);
        u.definir("senha_hash", std::string("pbkdf2_sha256$200000$sal$") + login);
      }
      s.commit();
    }
    encerrar();
    sqlite(legado(), "ALTER TABLE usuarios ADD COLUMN grupo_permissao_id INTEGER; "
                     "UPDATE usuarios SET grupo_permissao_id = 2 WHERE login = 'bia'; "
                     "DROP TABLE permissoes_usuario_empresa; UPDATE usuarios SET id = id + 40");
    usuarios_antigos = sqlite(legado(), CONSULTA_USUARIOS);
  }

  static constexpr const char* CONSULTA_USUARIOS =
      "SELECT id, uuid, login, senha_hash, criado_em, row_version FROM usuarios ORDER BY id";
  std::string usuarios_antigos;
};

TEST_F(LegadoTeste, ArquivoUnicoViraBancoDaEmpresa) {
  criar_legado(CNPJ);
  inicializar_instalacao();
  EXPECT_FALSE(fs::exists(legado()));
  EXPECT_TRUE(fs::exists(pasta() / "quelta_pdv.db.bak"));
  ASSERT_TRUE(fs::exists(banco_empresa()));
  EXPECT_EQ(empresa_ativa_cnpj(), CNPJ);
  auto lista = listar_empresas();
  ASSERT_EQ(lista.size(), 1u);
  EXPECT_EQ(lista[0].texto("razao_social"), "Mercado Antigo");
  EXPECT_EQ(lista[0].texto("arquivo_banco"), CNPJ + ".db");
  // Mesmos ids, uuids, hashes e instantes.
  EXPECT_EQ(sqlite(instalacao(), CONSULTA_USUARIOS), usuarios_antigos);
  EXPECT_EQ(sqlite(banco_empresa(), "SELECT usuario_id || '>' || grupo_permissao_id FROM permissoes_usuario_empresa"),
            "42>2");
  // Os dados da empresa vieram junto; o catálogo inicial não foi semeado de novo.
  EXPECT_EQ(sqlite(banco_empresa(), "SELECT razao_social, (SELECT count(*) FROM produtos) FROM empresas"),
            "Mercado Antigo|6");

  // Segunda partida: nada a migrar, nada muda.
  encerrar();
  std::string antes = sqlite(instalacao(), CONSULTA_USUARIOS);
  inicializar_instalacao();
  EXPECT_EQ(sqlite(instalacao(), CONSULTA_USUARIOS), antes);
  EXPECT_EQ(sqlite(banco_empresa(), "SELECT count(*) FROM permissoes_usuario_empresa"), "1");
}

TEST_F(LegadoTeste, SemCnpjContinuaComoBancoPadrao) {
  for (const std::string cnpj : {"", "123"}) {
    SCOPED_TRACE(cnpj);
    fs::remove_all(pasta());
    criar_legado(cnpj);
    inicializar_instalacao();
    EXPECT_TRUE(fs::exists(legado()));
    EXPECT_FALSE(fs::exists(pasta() / "quelta_pdv.db.bak"));
    EXPECT_FALSE(empresa_ativa_cnpj());
    EXPECT_TRUE(listar_empresas().empty());
    EXPECT_EQ(sqlite(instalacao(), "SELECT count(*) FROM usuarios"), "0");
    encerrar();
  }
}

TEST_F(LegadoTeste, CnpjComPontuacaoUsaOsDigitos) {
  criar_legado("12.345.678/0001-95");
  inicializar_instalacao();
  EXPECT_EQ(empresa_ativa_cnpj(), CNPJ);
  EXPECT_TRUE(fs::exists(banco_empresa()));
  EXPECT_FALSE(fs::exists(legado()));
}

TEST_F(LegadoTeste, BancoDaEmpresaJaExistenteNaoESobrescrito) {
  criar_legado(CNPJ);
  fs::create_directories(pasta() / "empresas");
  sqlite(banco_empresa(), "CREATE TABLE marca (x INTEGER)");
  inicializar_instalacao();
  EXPECT_TRUE(fs::exists(pasta() / "quelta_pdv.db.bak"));
  EXPECT_EQ(sqlite(banco_empresa(), "SELECT count(*) FROM sqlite_master WHERE name = 'marca'"), "1");
  EXPECT_EQ(sqlite(banco_empresa(), "SELECT count(*) FROM empresas"), "0");  // não veio do antigo
}

TEST_F(LegadoTeste, CnpjJaIndexadoComBancoDeixaOArquivoNoLugar) {
  criar_legado(CNPJ);
  inicializar_global();  // migra uma vez
  ASSERT_TRUE(fs::exists(pasta() / "quelta_pdv.db.bak"));
  fs::rename(pasta() / "quelta_pdv.db.bak", legado());  // volta o arquivo antigo
  encerrar();
  inicializar_global();
  EXPECT_TRUE(fs::exists(legado()));
}

// Partida que caiu depois de indexar a empresa e antes de copiar o arquivo: a próxima continua
// a migração em vez de abrir um banco vazio.
TEST_F(LegadoTeste, MigracaoInterrompidaAntesDaCopiaERetomada) {
  criar_legado(CNPJ);
  inicializar_global();
  encerrar();
  fs::remove(banco_empresa());
  fs::rename(pasta() / "quelta_pdv.db.bak", legado());
  inicializar_instalacao();
  EXPECT_FALSE(fs::exists(legado()));
  EXPECT_EQ(sqlite(banco_empresa(), "SELECT razao_social FROM empresas"), "Mercado Antigo");
  EXPECT_EQ(sqlite(instalacao(), "SELECT count(*) FROM usuarios"), "3");
}

}  // namespace
