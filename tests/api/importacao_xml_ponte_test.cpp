// Importação do XML de NF-e pela ponte: as chaves da resposta, a prévia com o caminho de volta,
// as recusas do XML com o seu texto, as demais falhas com "Erro ao importar: ", o arquivo que
// ninguém escolheu (sem janela) e a guarda pela permissão das notas de entrada.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "api/vevazo_api.hpp"
#include "tests/api/apoio_acesso.hpp"

namespace {

using namespace quelta;
using api::VevazoApi;

std::string xml(const std::string& picms, const std::string& emit) {
  return R"(<NFe xmlns="http://www.portalfiscal.inf.br/nfe"><infNFe Id="NFe35261212345678000195550010000000771000000010">)"
         R"(<ide><nNF>77</nNF><dEmi>2026-11-30</dEmi></ide>)" + emit +
         R"(<det nItem="1"><prod><xProd>Parafuso</xProd><qCom>100</qCom><vUnCom>0.15</vUnCom><vProd>15.00</vProd></prod>)"
         R"(<imposto><ICMS><ICMS20><CST>20</CST><pICMS>)" + picms + R"(</pICMS></ICMS20></ICMS></imposto></det></infNFe></NFe>)";
}

class PonteImportacaoXml : public apoio_acesso::Instalacao {
 protected:
  Json chamar(const char* op, Json args = Json::array()) { return api.chamar(op, args); }
  std::string arquivo(const char* nome, const std::string& conteudo) {
    const auto f = raiz / nome;
    std::ofstream(f, std::ios::binary) << conteudo;
    return f.string();
  }
  VevazoApi api;
};

TEST_F(PonteImportacaoXml, PreviaImportacaoRecusasEGuarda) {
  admin_sem_troca_de_senha();
  ASSERT_EQ(chamar("entrar", {"admin", apoio_acesso::SENHA_INICIAL})["ok"], true);
  const std::string boa = arquivo("boa.xml", xml("12.00", "<emit><CNPJ>12345678000195</CNPJ><xNome>Ferragens Zazid</xNome></emit>"));

  const Json previa = chamar("previsualizar_xml", {boa});
  ASSERT_EQ(previa["ok"], true) << previa.dump();
  EXPECT_EQ(previa["caminho"], boa);
  EXPECT_EQ(previa["nota"]["fornecedor"]["nome"], "Ferragens Zazid");
  EXPECT_EQ(previa["nota"]["itens"][0]["aliquota_icms"], 12.0);

  const Json r = chamar("importar_xml", Json{{"caminho", boa}});
  ASSERT_EQ(r["ok"], true) << r.dump();
  EXPECT_EQ(r.dump(), R"({"ok":true,"id":)" + std::to_string(r["id"].get<int64_t>()) +
                          R"(,"numero":"77","fornecedor":"Ferragens Zazid","itens":1,"total":15.0})");
  const Json doc = chamar("obter_documento", {"notas_entrada", r["id"]});
  EXPECT_EQ(doc["registro"]["status"], "Rascunho") << doc.dump();

  const struct {
    std::string caminho;
    std::string erro;
  } recusas[] = {
      {boa, "Esta NF-e já foi importada (nota 77, chave 35261212345678000195550010000000771000000010)."},
      {(raiz / "falta.xml").string(), "Arquivo não encontrado: " + (raiz / "falta.xml").string()},
      {arquivo("quebrado.xml", "<NFe"), "XML inválido: "},
      {arquivo("aliquota.xml", xml("doze", "")), "Erro ao importar: Alíquota de ICMS ilegível no item 1: doze"},
  };
  for (const auto& c : recusas)
    for (const char* op : {"previsualizar_xml", "importar_xml"}) {
      const Json e = chamar(op, {c.caminho});
      if (std::string(op) == "previsualizar_xml" && c.erro.rfind("Esta NF-e", 0) == 0) {
        EXPECT_EQ(e["nota"]["duplicada"], "77") << e.dump();  // a prévia mostra, não recusa
        continue;
      }
      EXPECT_EQ(e["ok"], false) << op << e.dump();
      EXPECT_EQ(e["erro"].get<std::string>().substr(0, c.erro.size()), c.erro) << op;
    }
  // Sem caminho e sem janela: nada escolhido (não é uma desistência do usuário).
  for (const char* op : {"previsualizar_xml", "importar_xml"})
    EXPECT_EQ(chamar(op).dump(), R"({"ok":false,"erro":"Nenhum arquivo selecionado."})") << op;
  EXPECT_EQ(chamar("listar_documentos", {"notas_entrada", "", true})["registros"].size(), 1u);

  // Quem não tem as notas de entrada não importa nem vê a prévia.
  int64_t ana = criar_usuario("Ana", "ana", "senha-ana");
  vincular(ana, criar_grupo("Caixa", "Produtos"));
  chamar("sair");
  ASSERT_EQ(chamar("entrar", {"ana", "senha-ana"})["ok"], true);
  for (const char* op : {"previsualizar_xml", "importar_xml"}) EXPECT_EQ(chamar(op, {boa})["sem_permissao"], true) << op;
}

}  // namespace
