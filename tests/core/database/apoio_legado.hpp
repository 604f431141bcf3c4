// Apoio dos testes da migração da instalação antiga: a pasta de dados com um arquivo único
// antigo (empresa, três contas, uma delas no grupo 2, produtos, movimentos de estoque e vendas),
// o retrato de um banco (contagem e sha3 de cada tabela, pelo sqlite3) e a partida num processo
// filho, opcionalmente morto numa etapa da migração.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/database/database.hpp"
#include "core/services/usuarios/usuario_service.hpp"
#include "tests/core/database/apoio_banco.hpp"

namespace apoio_legado {

namespace fs = std::filesystem;

inline const std::string CNPJ = "12345678000195";
// A conta antiga restrita: "bia", no grupo 2, com o id 42 depois do deslocamento de ids.
inline constexpr int64_t ID_RESTRITA = 42;

class Legado : public apoio_banco::PastaDados {
 protected:
  fs::path legado() const { return pasta() / "quelta_pdv.db"; }
  fs::path instalacao() const { return pasta() / "quelta_instalacao.db"; }
  fs::path banco_empresa() const { return pasta() / "empresas" / (CNPJ + ".db"); }
  fs::path diario() const { return pasta() / "quelta_pdv.db.migracao"; }

  // Um arquivo único antigo: todas as tabelas num arquivo, a empresa com o CNPJ dado, três
  // usuários (um no grupo 2) com a coluna de grupo antiga e sem a tabela de vínculos; produtos,
  // `movimentos` movimentos de estoque e uma venda por movimento numa tabela que só o ponto de
  // venda conhece.
  void criar_legado(const std::string& cnpj, int movimentos = 50) {
    using namespace quelta;
    fs::create_directories(pasta());
    database::inicializar(legado());
    {
      database::Sessao s = database::nova_sessao();
      database::Registro e = s.novo("empresas");
      e.definir("razao_social", "Mercado Antigo");
      if (!cnpj.empty()) e.definir("cnpj", cnpj);
      for (const char* login : {"ana", "bia", "caio"}) {
        database::Registro u = s.novo("usuarios");
        u.definir("nome", std::string("Nome ") + login);
        u.definir("login", login);
        u.definir("senha_hash", std::string("pbkdf2_sha256$200000$sal$") + login);
      }
      for (const char* g : {"Gerente", "Caixa"}) s.novo("grupos_permissao").definir("nome", g);
      s.commit();
    }
    database::encerrar();
    sqlite(legado(),
           "ALTER TABLE usuarios ADD COLUMN grupo_permissao_id INTEGER; "
           "UPDATE usuarios SET grupo_permissao_id = 2 WHERE login = 'bia'; "
           "DROP TABLE permissoes_usuario_empresa; UPDATE usuarios SET id = id + 40; "
           "CREATE TABLE vendas_pdv (id INTEGER PRIMARY KEY, total NUMERIC NOT NULL); "
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
               std::to_string(movimentos) +
               ") INSERT INTO vendas_pdv (id, total) SELECT i, i * 1.5 FROM n; "
               "INSERT INTO movimentacoes_estoque (produto_id, tipo, quantidade, estoque_apos, venda_id, uuid, "
               "criado_em, alterado_em) SELECT 1 + (id % 6), 'SAIDA', 1, 0, id, 'mov-' || id, "
               "'2024-05-01 10:00:00.000000', '2024-05-01 10:00:00.000000' FROM vendas_pdv");
    usuarios_antigos = sqlite(legado(), CONSULTA_USUARIOS);
  }

  // Contagem e sha3 de cada tabela (menos a de vínculos, que a migração cria), uma por linha.
  std::string retrato(const fs::path& banco) {
    std::string nomes = sqlite(banco,
                               "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                               "AND name <> 'permissoes_usuario_empresa' ORDER BY name");
    std::istringstream l(nomes);
    std::string script, t;
    while (std::getline(l, t)) script += "SELECT '" + t + "', count(*) FROM \"" + t + "\";\n.sha3sum " + t + "\n";
    const fs::path arquivo = raiz / "retrato.sql";
    std::ofstream(arquivo) << script;
    int st = 0;
    std::string s = apoio::executar("sqlite3 -bail " + apoio::aspas_shell(banco.string()) + " < " +
                                        apoio::aspas_shell(arquivo.string()) + " 2>&1",
                                    &st);
    EXPECT_EQ(st, 0) << s;
    return s;
  }

  // O grupo que a empresa dá à conta restrita: o id do grupo, "total" ou "sem acesso".
  static std::string grupo_da_restrita() {
    using namespace quelta;
    database::Sessao s = database::nova_sessao();
    auto g = usuario_service::grupo_do_usuario(s, ID_RESTRITA);
    if (g.acesso_total()) return "total";
    if (g.sem_acesso()) return "sem acesso";
    return std::to_string(g.grupo()->id());
  }

  // A partida do programa num processo filho; com `etapa`, ele morre nela. esperar_filha devolve
  // o código de saída (86 = morto na etapa, 3 = a partida lançou, 0 = terminou). Só da thread
  // principal, sem banco aberto no processo.
  static pid_t iniciar_filha(const char* etapa = nullptr) {
    quelta::database::encerrar();
    pid_t pid = fork();
    if (pid == 0) {
      if (etapa) setenv("QUELTA_TESTE_QUEDA_MIGRACAO", etapa, 1);
      try {
        quelta::database::inicializar_instalacao();
        quelta::database::encerrar();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "partida filha: %s\n", e.what());
        _exit(3);
      }
      _exit(0);
    }
    return pid;
  }
  static int esperar_filha(pid_t pid) {
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  static int partida_filha(const char* etapa = nullptr) { return esperar_filha(iniciar_filha(etapa)); }

  static constexpr const char* CONSULTA_USUARIOS =
      "SELECT id, uuid, login, senha_hash, criado_em, row_version FROM usuarios ORDER BY id";
  std::string usuarios_antigos;
};

}  // namespace apoio_legado
