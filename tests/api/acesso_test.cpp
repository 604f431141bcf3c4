// Acesso que não se perde: ninguém se exclui, se desativa ou se restringe, o último gestor de
// usuários ativo fica, os vínculos de um usuário excluído somem de todas as empresas, e uma
// empresa posta no índice por fora não tira as chaves de quem as tinha.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "api/vevazo_api.hpp"
#include "core/database/conexao.hpp"
#include "tests/api/apoio_acesso.hpp"
#include "tests/apoio/processo.hpp"

namespace {

using namespace quelta;
namespace us = usuario_service;

class Acesso : public apoio_acesso::Instalacao {
 protected:
  Json chamar(const char* op, Json args = Json::array()) { return ponte.chamar(op, std::move(args)); }
  Json entrar(const std::string& login, const std::string& senha) {
    return chamar("entrar", Json::array({login, senha}));
  }
  std::string vinculos(const std::filesystem::path& banco) {
    return sqlite(banco, "SELECT group_concat(usuario_id || ':' || ifnull(grupo_permissao_id, '-'), ' ') "
                         "FROM (SELECT * FROM permissoes_usuario_empresa ORDER BY usuario_id)");
  }
  api::VevazoApi ponte;
};

TEST_F(Acesso, NinguemSeTrancaNemTrancaOUltimoGestor) {
  const int64_t dono = criar_usuario("Dono", "dono", "senha-dono");
  const int64_t ana = criar_usuario("Ana", "ana", "senha-ana");
  const int64_t caixa = criar_grupo("Caixa", "Clientes");
  const int64_t gerencia = criar_grupo("Gerência", "Usuarios,Clientes");
  vincular(ana, caixa);
  ASSERT_EQ(entrar("dono", "senha-dono")["ok"], true);

  const std::string proprio_grupo = "Você não pode tirar de si mesmo o acesso ao cadastro de usuários. "
                                    "Peça a outro administrador.";
  struct Caso {
    const char* operacao;
    Json args;
    std::string erro;  // vazio: aceito
  };
  const Caso casos[] = {
      {"excluir_registro", Json::array({"usuarios", dono}), "Você não pode excluir o seu próprio usuário."},
      {"definir_ativo_registro", Json::array({"usuarios", dono, false}), "Você não pode desativar o seu próprio usuário."},
      {"salvar_registro", Json::array({"usuarios", Json{{"id", dono}, {"ativo", false}}}),
       "Você não pode desativar o seu próprio usuário."},
      {"salvar_registro", Json::array({"usuarios", Json{{"id", dono}, {"grupo_permissao_id", caixa}}}), proprio_grupo},
      // Um grupo que mantém a gestão de usuários não tranca ninguém.
      {"salvar_registro", Json::array({"usuarios", Json{{"id", dono}, {"grupo_permissao_id", gerencia}}}), ""},
      {"salvar_registro", Json::array({"usuarios", Json{{"id", dono}, {"grupo_permissao_id", nullptr}}}), ""},
      // Outra pessoa, havendo outro gestor ativo (o próprio operador), pode ser restringida.
      {"salvar_registro", Json::array({"usuarios", Json{{"id", ana}, {"grupo_permissao_id", caixa}}}), ""},
  };
  for (const Caso& c : casos) {
    Json r = chamar(c.operacao, c.args);
    if (c.erro.empty())
      EXPECT_EQ(r["ok"], true) << c.operacao << " " << c.args.dump() << ": " << r.dump();
    else
      EXPECT_EQ(r.dump(), Json({{"ok", false}, {"erro", c.erro}}).dump()) << c.operacao << " " << c.args.dump();
  }
  EXPECT_EQ(sqlite(banco_instalacao(), "SELECT ativo FROM usuarios WHERE id = " + std::to_string(dono)), "1");

  // O operador foi desativado por fora e segue logado: Ana, com acesso total, é a última gestora
  // ativa e não sai por nenhum dos três caminhos.
  vincular(ana, std::nullopt);
  sqlite(banco_instalacao(), "UPDATE usuarios SET ativo = 0 WHERE id = " + std::to_string(dono));
  const std::string ultimo = "Este é o último usuário ativo que pode gerenciar usuários nesta empresa: dê essa "
                             "permissão a outro usuário antes de excluí-lo, desativá-lo ou restringi-lo.";
  for (const Json& args : {Json::array({"usuarios", ana}), Json::array({"usuarios", ana, false}),
                           Json::array({"usuarios", Json{{"id", ana}, {"grupo_permissao_id", caixa}}})}) {
    const char* op = args.size() == 3 ? "definir_ativo_registro" : args[1].is_object() ? "salvar_registro" : "excluir_registro";
    EXPECT_EQ(chamar(op, args).dump(), Json({{"ok", false}, {"erro", ultimo}}).dump()) << op;
  }
  EXPECT_EQ(vinculos(pasta() / "quelta_pdv.db"), std::to_string(dono) + ":- " + std::to_string(ana) + ":-");
  EXPECT_EQ(sqlite(banco_instalacao(), "SELECT count(*) FROM usuarios WHERE ativo = 1"), "1");
}

TEST_F(Acesso, UsuarioExcluidoLevaOsVinculosDeTodasAsEmpresas) {
  us::registrar_empresas({empresa("11111111000111", "Alfa"), empresa("22222222000122", "Beta")});
  database::selecionar_empresa("11111111000111");
  admin_sem_troca_de_senha();
  ASSERT_EQ(entrar("admin", apoio_acesso::SENHA_INICIAL)["ok"], true);
  const int64_t vendas = criar_grupo("Vendas", "Clientes");
  Json ana = chamar("salvar_registro", Json::array({"usuarios", Json{{"nome", "Ana"}, {"login", "ana"}, {"senha", "abcd"},
                                                                      {"grupo_permissao_id", vendas}}}));
  ASSERT_EQ(ana["ok"], true) << ana.dump();
  const int64_t id = ana["registro"]["id"];
  // Também no banco da outra empresa, onde Ana tem acesso total.
  {
    database::Sessao b(database::Pool::abrir(database::caminho_banco_empresa("22222222000122")));
    us::definir_grupo(b, id, std::nullopt);
  }
  const auto alfa = database::caminho_banco_empresa("11111111000111");
  const auto beta = database::caminho_banco_empresa("22222222000122");
  const std::string id_ana = std::to_string(id);
  ASSERT_NE(vinculos(alfa).find(id_ana + ":"), std::string::npos);

  // O grupo com alguém dentro não sai, e a mensagem fala como gente.
  EXPECT_EQ(chamar("excluir_registro", Json::array({"grupos_permissao", vendas})).dump(),
            Json({{"ok", false}, {"erro", "Não é possível excluir: há 1 usuário deste grupo. Mude o grupo deles antes."}})
                .dump());
  ASSERT_EQ(chamar("excluir_registro", Json::array({"usuarios", id}))["ok"], true);
  for (const auto& banco : {alfa, beta}) EXPECT_EQ(vinculos(banco).find(id_ana + ":"), std::string::npos) << banco;
  // O grupo vazio agora sai.
  EXPECT_EQ(chamar("excluir_registro", Json::array({"grupos_permissao", vendas}))["ok"], true);

  // Um vínculo que ficou para trás num banco fora de alcance na hora some na próxima conciliação
  // (partida ou login).
  sqlite(beta, "INSERT INTO permissoes_usuario_empresa (uuid, usuario_id, criado_em, alterado_em) SELECT 'x', 999, criado_em, alterado_em FROM empresas LIMIT 1");
  us::conciliar_empresas();
  EXPECT_EQ(vinculos(beta).find("999:"), std::string::npos);
}

// A razão social gravada nas configurações da empresa aberta vai ao índice na hora: o topo da
// página (status) mostra o nome novo sem reiniciar.
TEST_F(Acesso, EmpresaGravadaNasConfiguracoesAtualizaOIndice) {
  us::registrar_empresas({empresa("11111111000111", "Alfa")});
  database::selecionar_empresa("11111111000111");
  admin_sem_troca_de_senha();
  ASSERT_EQ(entrar("admin", apoio_acesso::SENHA_INICIAL)["ok"], true);
  Json r = chamar("salvar_configuracao",
                  Json::array({"empresa", Json{{"razao_social", "Alfa Comércio"}, {"cnpj", "11.111.111/0001-11"}}}));
  ASSERT_EQ(r["ok"], true) << r.dump();
  Json s = chamar("status");
  EXPECT_EQ(s["empresa_razao_social"], "Alfa Comércio");
  EXPECT_EQ(s["sessao"]["grupo"], "Acesso total");
}

// Falhas do SQLite chegam à página em português que o dono da loja entende (ocupado, danificado),
// ainda como falha; o texto técnico fica no erro, não na mensagem.
TEST_F(Acesso, FalhaDoBancoEmPortugues) {
  // Espera curta por trava já nas conexões que os bancos das empresas vão abrir.
  database::detail::definir_espera_banco_ms(100);
  us::registrar_empresas({empresa("11111111000111", "Alfa"), empresa("22222222000122", "Beta")});
  database::selecionar_empresa("11111111000111");
  admin_sem_troca_de_senha();
  ASSERT_EQ(entrar("admin", apoio_acesso::SENHA_INICIAL)["ok"], true);
  auto falha = [&](const char* op, Json args) -> std::string {
    try {
      Json r = chamar(op, std::move(args));
      return "respondeu " + r.dump();
    } catch (const api::FalhaChamada& e) {
      return e.what();
    }
  };
  // Outra conexão segura a escrita do banco da empresa: a gravação desiste e diz por quê.
  {
    auto outra = database::Pool::abrir(database::caminho_banco_empresa("11111111000111"));
    auto c = outra->tomar();
    c->exec("BEGIN IMMEDIATE");
    EXPECT_EQ(falha("salvar_registro", Json::array({"categorias", Json{{"nome", "Bebidas"}}})),
              database::mensagem_do_banco(SQLITE_BUSY));
    c->exec("ROLLBACK");
    outra->devolver(std::move(c));
  }
  database::detail::definir_espera_banco_ms(30000);
  // O banco da outra empresa foi estragado por fora.
  {
    std::ofstream f(database::caminho_banco_empresa("22222222000122"), std::ios::binary | std::ios::trunc);
    f << std::string(4096, 'x');
  }
  database::encerrar();
  database::inicializar_instalacao();
  const std::string beta = sqlite(banco_instalacao(), "SELECT id FROM empresas_instaladas WHERE cnpj = '22222222000122'");
  const std::string m = falha("trocar_empresa", Json::array({std::stoll(beta)}));
  EXPECT_EQ(m, database::mensagem_do_banco(SQLITE_NOTADB));
  EXPECT_EQ(m.find("file"), std::string::npos);
  EXPECT_EQ(database::empresa_ativa_cnpj(), "11111111000111");
  // O banco estragado de uma empresa não impede a conciliação nem o login nas outras.
  EXPECT_NO_THROW(us::conciliar_empresas());
  EXPECT_EQ(entrar("admin", apoio_acesso::SENHA_INICIAL)["ok"], true);
  // Cada código que importa tem a sua frase, nenhuma em inglês.
  const std::pair<int, const char*> casos[] = {
      {SQLITE_BUSY, "ocupado"},  {SQLITE_LOCKED, "ocupado"},   {SQLITE_FULL, "disco está cheio"},
      {SQLITE_IOERR_WRITE, "disco"}, {SQLITE_CORRUPT, "danificado"}, {SQLITE_NOTADB, "danificado"}};
  for (auto [codigo, trecho] : casos) {
    database::ErroBanco e("disk I/O error [COMMIT]", codigo);
    EXPECT_NE(std::string(e.what()).find(trecho), std::string::npos) << codigo << ": " << e.what();
    EXPECT_EQ(std::string(e.what()).find("[COMMIT]"), std::string::npos);
    EXPECT_EQ(e.detalhe(), "disk I/O error [COMMIT]");
  }
}

}  // namespace
