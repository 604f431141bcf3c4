// A área dos serviços pela ponte: a central de módulos, os campos do tipo para o formulário da
// ordem e a central de fidelidade, com as chaves das respostas e a guarda de cada operação.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "api/vevazo_api.hpp"
#include "core/services/servicos/tipo_os_service.hpp"
#include "tests/api/apoio_acesso.hpp"

namespace {

using namespace quelta;
using api::VevazoApi;

// These tests cover the services area through the API: the list of service order types, the form
// fields of one type and the loyalty summary. The first test runs as the administrator and
// compares whole replies. The second logs in as a user with a single permission and checks which
// operations the guard lets through. The setup registers the type seeder before the base setup
// runs, so it is in place for any database preparation done there, and prepares the administrator
// afterwards.
class PonteServicos : public apoio_acesso::Instalacao {
 protected:
  void SetUp() override {
    tipo_os_service::registrar_semeador_tipos_os();
    apoio_acesso::Instalacao::SetUp();
    admin_sem_troca_de_senha();
  }
  Json chamar(const char* op, Json args = Json::object()) { return api.chamar(op, args); }
  VevazoApi api;
};

}  // namespace

TEST_F(PonteServicos, CentralDeModulosECamposDoTipo) {
  ASSERT_EQ(chamar("entrar", Json::array({"admin", apoio_acesso::SENHA_INICIAL}))["ok"], true);
  const Json lista = chamar("listar_tipos_os");
  ASSERT_EQ(lista["tipos"].size(), 50u) << lista.dump();
  // The type is found by name because its id is not fixed. If no row matches, the value stays null
  // and the comparison below fails.
  Json eletricista;
  for (const Json& t : lista["tipos"])
    if (t["nome"] == "Eletricista") eletricista = t;
  // The id is copied from the row itself, so this checks the other fields. The extra parentheses
  // keep the macro from splitting its arguments at the commas inside the braces.
  EXPECT_EQ(eletricista, (Json{{"id", eletricista["id"]}, {"nome", "Eletricista"}, {"categoria", "Manutenção predial e reparos"},
                               {"cnae_sugerido", "4321-5/00"}, {"ativo", false},
                               {"descricao", "Instalações e reparos elétricos residenciais e comerciais."},
                               {"documentos_fiscais", {"NFSe", "NFe", "NFCe"}}}));
  EXPECT_EQ(chamar("alternar_tipo_os", Json::array({eletricista["id"], true})), (Json{{"ok", true}, {"ativo", true}}));
  // An id with no type is an error here, while `campos_tipo_os` answers the same id with `ok` true
  // and empty lists.
  EXPECT_EQ(chamar("alternar_tipo_os", Json::array({99999, true})),
            (Json{{"ok", false}, {"erro", "Tipo de OS não encontrado."}}));

  const Json campos = chamar("campos_tipo_os", Json::array({eletricista["id"]}));
  EXPECT_EQ(campos["etapas"], (Json{"Agendado", "Em execução", "Concluído"}));
  ASSERT_EQ(campos["campos"].size(), 3u);
  // A selection field carries its options, and the two conditional keys are present as null when
  // the field depends on no other.
  EXPECT_EQ(campos["campos"][1], (Json{{"nome", "tipo_servico"}, {"rotulo", "Tipo de serviço"}, {"tipo", "selecao"},
                                       {"opcoes", {"Instalação", "Troca de disjuntor", "Fiação", "Tomadas", "Outro"}},
                                       {"obrigatorio", true}, {"campo_condicional", nullptr}, {"valor_condicional", nullptr}}));
  EXPECT_EQ(chamar("campos_tipo_os", Json::array({99999})),
            (Json{{"ok", true}, {"etapas", Json::array()}, {"campos", Json::array()}}));

  const Json resumo = chamar("resumo_fidelidade");
  EXPECT_EQ(resumo, (Json{{"ok", true}, {"promocoes", Json::array()}, {"clientes", Json::array()}}));
  // With no customers in the loyalty summary there is nothing to reset, so the call succeeds with
  // 0 affected.
  EXPECT_EQ(chamar("zerar_pontos"), (Json{{"ok", true}, {"afetados", 0}}));
}

TEST_F(PonteServicos, GuardaDeCadaOperacao) {
  // Rui's group holds just the Afiliados key, which opens the loyalty summary but not the reset of
  // its points.
  vincular(criar_usuario("Rui", "rui", "senha-rui"), criar_grupo("Balcão", "Afiliados"));
  ASSERT_EQ(chamar("entrar", Json::array({"rui", "senha-rui"}))["ok"], true);
  struct Caso {
    const char* op;
    Json args;
    bool permitido;
  } casos[] = {
      {"resumo_fidelidade", Json::object(), true},
      {"campos_tipo_os", Json::array({1}), true},  // dado de referência do formulário: basta o login
      {"listar_tipos_os", Json::object(), false},
      {"alternar_tipo_os", Json::array({1, true}), false},
      {"zerar_pontos", Json::object(), false},
  };
  for (const auto& c : casos) {
    const Json r = chamar(c.op, c.args);
    // A reply without `ok` counts as a refusal, so a malformed answer fails the permitted cases.
    EXPECT_EQ(r.value("ok", false), c.permitido) << c.op << " " << r.dump();
  }
}
