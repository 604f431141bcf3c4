// Tabelas fiscais pela ponte: os CFOP semeados pelo gancho do banco, a recusa do código que não
// existe, a importação do IBPT por caminho (com a aplicação aos produtos na mesma resposta), as
// falhas de leitura e de janela, e a guarda das operações de diagnóstico.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "api/vevazo_api.hpp"
#include "core/services/fiscal/fiscal_tabelas_service.hpp"
#include "tests/api/apoio_acesso.hpp"

namespace {

using namespace quelta;
using api::VevazoApi;

class PonteTabelas : public apoio_acesso::Instalacao {
 protected:
  void SetUp() override {
    fiscal::registrar_semeador_cfops();
    Instalacao::SetUp();
  }
  Json chamar(const char* op, Json args = Json::array()) { return api.chamar(op, args); }
  VevazoApi api;
};

TEST_F(PonteTabelas, CfopIbptEGuarda) {
  admin_sem_troca_de_senha();
  ASSERT_EQ(chamar("entrar", {"admin", apoio_acesso::SENHA_INICIAL})["ok"], true);
  EXPECT_EQ(chamar("buscar_cfops")["cfops"].size(), 42u);
  EXPECT_EQ(chamar("buscar_cfops", Json{{"filtro", "zona franca"}})["cfops"][0]["codigo"], "5109");
  EXPECT_EQ(chamar("validar_cfop", {" 6404 "})["escopo"], "Interestadual");
  const Json nao = chamar("validar_cfop", {"5999"});
  EXPECT_EQ(nao["ok"], false);
  EXPECT_EQ(nao["erro"], "CFOP 5999 não existe na tabela.");

  const auto arq = raiz / "TabelaIBPTaxSP26.1.A.csv";
  std::ofstream(arq, std::ios::binary) << "codigo;ex;tipo;descricao;nacionalfederal;importadosfederal;estadual;municipal;versao\n"
                                          "22030000;;0;Cerveja;13,45;15,10;25,00;0;26.1.A\n";
  const Json r = chamar("importar_ibpt", Json{{"caminho", arq.string()}, {"uf", "sp"}});
  ASSERT_EQ(r["ok"], true) << r.dump();
  EXPECT_EQ(r["importados"], 1);
  EXPECT_EQ(r["ufs"].dump(), R"(["SP"])");
  EXPECT_TRUE(r["produtos"].contains("atualizados")) << r.dump();
  EXPECT_EQ(chamar("estado_tabelas_fiscais")["ibpt_versao"], "26.1.A");

  const Json falta = chamar("importar_ibpt", Json{{"caminho", (raiz / "nao_existe.csv").string()}});
  EXPECT_EQ(falta["ok"], false);
  EXPECT_EQ(falta["erro"].get<std::string>().rfind("Não foi possível ler o arquivo: ", 0), 0u) << falta.dump();
  EXPECT_EQ(chamar("importar_ibpt")["erro"], "Disponível apenas no aplicativo.");
  std::ofstream(raiz / "vazio.csv") << "";
  EXPECT_EQ(chamar("importar_ibpt", Json{{"caminho", (raiz / "vazio.csv").string()}})["erro"],
            "O arquivo está vazio ou não tem cabeçalho.");

  // Operador sem "Configurações do sistema": busca CFOP, mas não mexe na tabela IBPT.
  int64_t ana = criar_usuario("Ana", "ana", "senha-ana");
  vincular(ana, criar_grupo("Caixa", "Produtos"));
  chamar("sair");
  ASSERT_EQ(chamar("entrar", {"ana", "senha-ana"})["ok"], true);
  EXPECT_EQ(chamar("buscar_cfops", Json{{"filtro", "5102"}})["cfops"].size(), 1u);
  for (const char* op : {"estado_tabelas_fiscais", "aplicar_ibpt", "importar_ibpt"})
    EXPECT_EQ(chamar(op)["sem_permissao"], true) << op;
}

}  // namespace
