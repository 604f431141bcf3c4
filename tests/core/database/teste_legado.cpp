// Migração da instalação de arquivo único para o banco da instalação e o banco da empresa.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "core/database/database.hpp"
#include "tests/core/database/apoio_legado.hpp"

using namespace quelta;
using namespace quelta::database;
namespace fs = std::filesystem;

namespace {

using apoio_legado::CNPJ;

class LegadoTeste : public apoio_legado::Legado {};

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
  // As contas antigas entraram na instalação; a restrita leva o grupo para esse banco também.
  EXPECT_EQ(grupo_da_restrita(), "sem acesso");  // o grupo 2 não existe nesse banco
  EXPECT_EQ(sqlite(banco_empresa(), "SELECT usuario_id || '>' || grupo_permissao_id FROM permissoes_usuario_empresa"),
            "42>2");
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

// Contas que já estão na instalação não são tomadas: a administradora com o mesmo id de uma
// conta antiga não herda o grupo dela, e um login repetido (sem diferença de caixa) não entra
// nem ganha vínculo.
TEST_F(LegadoTeste, ContasDaInstalacaoNaoSaoTomadas) {
  criar_legado(CNPJ);
  fs::rename(legado(), raiz / "guardado.db");
  inicializar_global();
  encerrar();
  sqlite(instalacao(),
         "INSERT INTO usuarios (id, uuid, nome, login, senha_hash, criado_em, alterado_em) VALUES "
         "(42, 'u-adm', 'Dona', 'admin', 'h-adm', '2025-01-01 00:00:00.000000', '2025-01-01 00:00:00.000000'), "
         "(7, 'u-caio', 'Caio Novo', 'CAIO', 'h-caio', '2025-01-01 00:00:00.000000', '2025-01-01 00:00:00.000000')");
  fs::rename(raiz / "guardado.db", legado());
  inicializar_instalacao();

  const std::string id_bia = sqlite(instalacao(), "SELECT id FROM usuarios WHERE login = 'bia'");
  EXPECT_NE(id_bia, "42");
  EXPECT_EQ(sqlite(instalacao(), "SELECT id || ' ' || login || ' ' || senha_hash FROM usuarios ORDER BY lower(login), id"),
            "42 admin h-adm\n41 ana pbkdf2_sha256$200000$sal$ana\n" + id_bia + " bia pbkdf2_sha256$200000$sal$bia\n7 CAIO h-caio");
  EXPECT_EQ(sqlite(instalacao(), "SELECT uuid FROM usuarios WHERE login = 'bia'"),
            sqlite(pasta() / "quelta_pdv.db.bak", "SELECT uuid FROM usuarios WHERE login = 'bia'"));
  EXPECT_EQ(sqlite(banco_empresa(), "SELECT usuario_id || '>' || grupo_permissao_id FROM permissoes_usuario_empresa"),
            id_bia + ">2");
  Sessao s = nova_sessao();
  EXPECT_TRUE(usuario_service::grupo_do_usuario(s, 42).acesso_total());

  std::ifstream f(pasta() / "migracao_legada.txt");
  std::string notas((std::istreambuf_iterator<char>(f)), {});
  EXPECT_NE(notas.find("login \"caio\") não migrado: o login já existe"), std::string::npos) << notas;
  EXPECT_NE(notas.find("id 42 (login \"bia\") migrado com o id novo " + id_bia), std::string::npos) << notas;
  EXPECT_EQ(notas.find("pbkdf2"), std::string::npos);
}

// Arquivos de antes de colunas existirem: a migração lê só o que existe e a partida não para.
TEST_F(LegadoTeste, LayoutsAntigosNaoParamAPartida) {
  struct Caso {
    const char* nome;
    const char* sql;
    bool migra;
    const char* usuarios;  // logins na instalação depois da partida
  };
  const Caso casos[] = {
      {"empresas sem cnpj", "CREATE TABLE empresas (id INTEGER PRIMARY KEY, razao_social TEXT); "
                            "INSERT INTO empresas VALUES (1, 'Velha')",
       false, ""},
      {"empresas sem nome_fantasia", "CREATE TABLE empresas (id INTEGER PRIMARY KEY, razao_social TEXT, cnpj TEXT); "
                                     "INSERT INTO empresas VALUES (1, 'Velha', '12345678000195')",
       true, ""},
      {"conta sem nome", "CREATE TABLE empresas (id INTEGER PRIMARY KEY, razao_social TEXT, cnpj TEXT); "
                         "INSERT INTO empresas VALUES (1, 'Velha', '12345678000195'); "
                         "CREATE TABLE usuarios (id INTEGER PRIMARY KEY, nome TEXT, login TEXT, senha_hash TEXT, "
                         "grupo_permissao_id INTEGER); "
                         "INSERT INTO usuarios VALUES (1, NULL, 'sem_nome', 'h1', 3), (2, 'Rita', 'rita', 'h2', 3)",
       true, "rita"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    encerrar();
    fs::remove_all(pasta());
    fs::create_directories(pasta());
    sqlite(legado(), c.sql);
    ASSERT_NO_THROW(inicializar_instalacao());
    EXPECT_EQ(fs::exists(legado()), !c.migra);
    EXPECT_EQ(empresa_ativa_cnpj().has_value(), c.migra);
    EXPECT_EQ(sqlite(instalacao(), "SELECT group_concat(login) FROM usuarios"), c.usuarios);
    if (!c.migra) continue;
    EXPECT_EQ(sqlite(instalacao(), "SELECT razao_social || '|' || ifnull(nome_fantasia, 'nulo') FROM empresas_instaladas"),
              "Velha|nulo");
    // O banco da empresa recebeu as colunas que faltavam.
    EXPECT_EQ(sqlite(banco_empresa(), "SELECT razao_social || '|' || crt FROM empresas"), "Velha|1");
  }
}

TEST_F(LegadoTeste, BakExistenteNaoESubstituido) {
  criar_legado(CNPJ);
  std::ofstream(pasta() / "quelta_pdv.db.bak") << "cópia de outro dia";
  inicializar_instalacao();
  std::ifstream f(pasta() / "quelta_pdv.db.bak");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(f)), {}), "cópia de outro dia");
  EXPECT_EQ(sqlite(pasta() / "quelta_pdv.db.bak.2", "SELECT count(*) FROM vendas_pdv"), "50");
  EXPECT_FALSE(fs::exists(legado()));
}

// Uma versão anterior indexava a empresa e copiava byte a byte direto no nome final: uma queda
// deixava um arquivo pela metade, ou a cópia sem os vínculos. Esse arquivo vai para o lado e a
// migração é refeita a partir do arquivo antigo.
TEST_F(LegadoTeste, CopiaIncompletaDeVersaoAnteriorVaiParaOLado) {
  for (const bool pela_metade : {true, false}) {
    SCOPED_TRACE(pela_metade ? "pela metade" : "sem vínculos");
    encerrar();
    fs::remove_all(pasta());
    criar_legado(CNPJ);
    const std::string antes = retrato(legado());
    inicializar_global();
    encerrar();
    fs::rename(pasta() / "quelta_pdv.db.bak", legado());
    fs::remove(banco_empresa());
    fs::copy_file(legado(), banco_empresa());
    if (pela_metade) fs::resize_file(banco_empresa(), fs::file_size(banco_empresa()) / 2);

    inicializar_instalacao();
    EXPECT_FALSE(fs::exists(legado()));
    EXPECT_TRUE(fs::exists(pasta() / "empresas" / (CNPJ + ".db.anterior")));
    EXPECT_EQ(sqlite(banco_empresa(), "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(retrato(banco_empresa()), antes);
    EXPECT_EQ(grupo_da_restrita(), "2");
  }
}

}  // namespace
