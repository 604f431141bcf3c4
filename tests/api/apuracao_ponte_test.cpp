// Apurações pela ponte: cada resumo guardado pela sua permissão (quem só tem o CIAP não vê nem
// fecha a apuração de ICMS), as recusas com a frase do serviço e o fechamento respondido com a
// apuração calculada de novo.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "api/vevazo_api.hpp"
#include "tests/api/apoio_acesso.hpp"

namespace {

using namespace quelta;

class PonteApuracao : public apoio_acesso::Instalacao {
 protected:
  Json chamar(const char* op, Json args) { return api.chamar(op, std::move(args)); }
  api::VevazoApi api;
};

}  // namespace

TEST_F(PonteApuracao, PermissaoPorResumoERecusas) {
  const int64_t ana = criar_usuario("Ana", "ana", "senha-ana");
  vincular(ana, criar_grupo("Contábil", "Ciap"));
  ASSERT_EQ(chamar("entrar", Json::array({"ana", "senha-ana"}))["ok"], true);
  EXPECT_EQ(chamar("efd", Json::array({" CIAP ", 2025, 3}))["competencia"], "03/2025");
  EXPECT_EQ(chamar("efd", Json::array({"icms", 2025, 3}))["sem_permissao"], true);
  EXPECT_EQ(chamar("fechar_apuracao_icms", Json::array({2025, 3}))["sem_permissao"], true);

  criar_usuario("Dono", "dono", "senha-dono");
  ASSERT_EQ(chamar("entrar", Json::array({"dono", "senha-dono"}))["ok"], true);
  const std::tuple<Json, const char*> recusas[] = {
      {Json::array({"sped", 2025, 3}), "Relatório EFD desconhecido: sped"},
      {Json::array({"icms", 2025, 13}), "Mês inválido (use 1 a 12)."},
      {Json::array({"contribuicoes", 1999, 1}), "Ano inválido."},
  };
  for (const auto& [args, erro] : recusas) {
    const Json r = chamar("efd", args);
    EXPECT_EQ(r["ok"], false) << r.dump();
    EXPECT_EQ(r["erro"], erro) << r.dump();
  }
  EXPECT_EQ(chamar("efd", Json::array({"icms", "dois mil", 3}))["ok"], false);

  const Json f = chamar("fechar_apuracao_icms", Json::object({{"ano", 2025}, {"mes", "3"}}));
  EXPECT_EQ(f["ok"], true) << f.dump();
  EXPECT_EQ(f["fechada"], true);
  EXPECT_EQ(f["competencia"], "03/2025");
  EXPECT_EQ(chamar("fechar_apuracao_icms", Json::array({2025, 3}))["erro"], "A apuração de 03/2025 já está fechada.");
}
