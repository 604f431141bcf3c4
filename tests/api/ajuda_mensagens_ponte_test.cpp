// A ajuda, as mensagens e a consulta de CNPJ pela ponte: as chaves das respostas, as recusas
// em frases e a consulta de CNPJ só para quem edita a empresa.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>

#include "api/vevazo_api.hpp"
#include "tests/api/apoio_acesso.hpp"
#include "tests/apoio/servidor_respostas.hpp"

using namespace quelta;

namespace {

class AjudaPonte : public apoio_acesso::Instalacao {
 protected:
  api::VevazoApi api;
};

// No call to entrar appears here: help, legal texts and the about data must answer before anyone
// logs in.
TEST_F(AjudaPonte, TopicosTextosLegaisESobreSemLogin) {
  Json indice = api.chamar("indice_ajuda", Json::array());
  // The total is 45 while the array has 7 entries, so total is not the length of indice. Both are
  // exact, so a change in the help content that alters them has to be matched here.
  EXPECT_EQ(indice["total"], 45);
  EXPECT_EQ(indice["indice"].size(), 7u);
  EXPECT_EQ(api.chamar("indice_ajuda", Json::array({"cnab"}))["total"], 1);

  Json t = api.chamar("obter_topico", Json::array({"visao-geral"}));
  ASSERT_EQ(t["ok"], true);
  // Compares the whole array, so order, titles and the absence of extra keys all count.
  EXPECT_EQ(t["relacionados"], Json::parse(R"j([{"chave": "dashboard", "titulo": "Painel inicial (Dashboard)"},
      {"chave": "configuracoes", "titulo": "Configurações"}, {"chave": "backup", "titulo": "Backup e restauração"}])j"));
  EXPECT_EQ(t["partes"][0]["tipo"], "texto");

  struct Caso {
    const char* operacao;
    Json args;
    const char* erro;
  };
  // Each refusal repeats the unknown key, which shows the caller which name was wrong.
  const Caso recusas[] = {
      {"obter_topico", Json::array({"nao-existe"}), "Tópico não encontrado: nao-existe"},
      {"texto_legal", Json::array({"outro"}), "Texto legal desconhecido: outro"},
  };
  for (const Caso& c : recusas) {
    Json r = api.chamar(c.operacao, c.args);
    EXPECT_EQ(r["ok"], false) << c.operacao;
    EXPECT_EQ(r["erro"], c.erro) << c.operacao;
  }
  Json termos = api.chamar("texto_legal", Json::array({"termos"}));
  EXPECT_EQ(termos["titulo"], "Termos de Uso");
  // rfind with position 0 returns 0 only when the text starts with this prefix, so the heading and
  // the update line are fixed and the rest is free to change.
  EXPECT_EQ(termos["texto"].get<std::string>().rfind("TERMOS DE USO — QUELTA GESTÃO\nÚltima atualização: agosto de 2026", 0), 0u);

  Json sobre = api.chamar("sobre", Json::array());
  EXPECT_EQ(sobre["produto"], "Quelta Zivozo");
  EXPECT_EQ(sobre["versao"], "0.1.0");
  EXPECT_NE(sobre["banco"].get<std::string>().find(".db"), std::string::npos);
  // These fields are only required to be non-empty text, even without a login; their wording is
  // not fixed.
  for (const char* k : {"descricao", "tecnologia", "sistema", "empresa", "cnpj", "versao_tecnologia"})
    EXPECT_TRUE(sobre[k].is_string() && !sobre[k].get<std::string>().empty()) << k;
}

TEST_F(AjudaPonte, ConsultaDeCnpjEMensagensPelaPonte) {
  apoio::ServidorRespostas srv;
  // Set before the first lookup so that it goes to the test server, and removed after the last one
  // because the environment belongs to the whole process.
  setenv("QUELTA_CNPJ_URL", srv.url().c_str(), 1);
  // Must come before the login, since it creates the admin account that entrar uses.
  admin_sem_troca_de_senha();
  ASSERT_EQ(api.chamar("entrar", Json::array({"admin", apoio_acesso::SENHA_INICIAL}))["ok"], true);
  Json r = api.chamar("consultar_cnpj_empresa", Json::array({"11.222.333/0001-81"}));
  ASSERT_EQ(r["ok"], true) << r.dump();
  EXPECT_EQ(r["dados"]["uf"], "SP");
  // A CNPJ that is not found must come back as a sentence for the user.
  r = api.chamar("consultar_cnpj_empresa", Json::array({"00000000000404"}));
  EXPECT_EQ(r["erro"], "CNPJ não encontrado na Receita Federal.");
  unsetenv("QUELTA_CNPJ_URL");

  // Sem CNPJ ou sem chave a busca é recusada com frase, e a lista continua vazia.
  r = api.chamar("buscar_mensagens", Json::array());
  EXPECT_EQ(r["ok"], false);
  // Compared with an empty array on purpose: a null or absent list would fail.
  EXPECT_EQ(api.chamar("listar_avisos", Json::array())["mensagens"], Json::array());
  // With the list empty, no id can match, so 42 exercises the not-found answer.
  EXPECT_EQ(api.chamar("marcar_mensagem_lida", Json::array({42}))["erro"], "Mensagem não encontrada.");
}

}  // namespace
