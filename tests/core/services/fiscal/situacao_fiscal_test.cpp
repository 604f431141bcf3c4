// Situação fiscal a partir do banco e das bibliotecas simuladas: o resumo das bibliotecas, o que
// falta no cadastro, o arquivo de configuração na pasta fiscal e o teste do certificado A1 com um
// PKCS#12 de verdade (gerado aqui, com senha só do teste).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "core/comum/data_hora.hpp"
#include "core/services/fiscal/configuracao_fiscal.hpp"
#include "core/services/fiscal/fiscal_service.hpp"
#include "tests/apoio/cadastro_apoio.hpp"
#include "tests/apoio/certificado_a1.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quelta;
using nlohmann::json;

// Drives the fiscal configuration functions against a temporary database and a library folder that
// starts empty. Tests copy simulated libraries in from this build path, commit a company row
// through the fixture, then open a new session and compare the returned JSON or error text.
// QUELTA_ACBR_DIR links the two sides: it must point at the fixture's folder before a fiscal
// function is called.
const fs::path SIMULADAS = fs::path(QUELTA_BUILD) / "lib" / "acbr";
// Encrypts each generated PFX and is also the default stored password, so one constant serves to
// search the outputs for a leak.
const char* const SENHA = "Balcao-A1#77";

class Fiscal : public cadastro_apoio::Banco {
 protected:
  // Base setup runs first here and base teardown last below, so the variable lives strictly inside
  // the base fixture's lifetime.
  void SetUp() override {
    Banco::SetUp();
    dlls_ = raiz / "acbr";
    fs::create_directories(dlls_);
    // The final 1 overwrites a value already present in the environment.
    setenv("QUELTA_ACBR_DIR", dlls_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QUELTA_ACBR_DIR");
    Banco::TearDown();
  }
  void copiar(const char* dll) { fs::copy_file(SIMULADAS / dll, dlls_ / dll, fs::copy_options::overwrite_existing); }
  // Empresa completa para NF-e e NFS-e, com o certificado dado e a senha guardada.
  void cadastrar(const fs::path& certificado, const std::string& senha = SENHA) {
    // Uses its own session and commits, so sessions opened later see the row. Each call adds
    // another company; a test that calls it repeatedly must delete the previous one first.
    auto s = empresa();
    database::Registro e = s.novo("empresas");
    e.definir("razao_social", "Padaria Zivozo Ltda");
    e.definir("cnpj", "11222333000181");
    e.definir("uf", "SP");
    e.definir("codigo_ibge_municipio", "3550308");
    e.definir("caminho_certificado", certificado.string());
    e.definir("senha_certificado", senha);
    e.definir("nfse_ativa", Valor(true));
    s.commit();
  }
  // The file name depends only on the days, so three cases with 90 days share a1_90.pfx and need
  // it generated again just before use.
  fs::path certificado(int dias, const std::string& cn = "PADARIA ZIVOZO LTDA:11222333000181") {
    fs::path p = raiz / ("a1_" + std::to_string(dias) + ".pfx");
    apoio::gerar_certificado_a1(p, SENHA, cn, dias);
    return p;
  }
  json itens_do_certificado() {
    auto s = empresa();
    json r = json::array();
    // Kept in a named variable because a range-for over a member of a temporary would leave the
    // loop with a dangling reference.
    const json avisos = fiscal::avisos_configuracao(s);
    for (const auto& i : avisos["itens"])
      if (i["titulo"] == "Certificado digital") r.push_back(i);
    return r;
  }
  // Folder the variable points to; expected messages quote its path.
  fs::path dlls_;
};

TEST_F(Fiscal, SemEmpresaESemBibliotecas) {
  auto s = empresa();
  json st = fiscal::situacao(s);
  EXPECT_EQ(st["pode_emitir"], false);
  EXPECT_EQ(st["biblioteca"]["algum_presente"], false);
  EXPECT_EQ(st["instrucoes"].get<std::string>().find("copie as DLLs de 64 bits para a pasta " + dlls_.string()) !=
                std::string::npos,
            true)
      << st["instrucoes"];
  EXPECT_EQ(st["configuracao"]["pendencias"], json({"Dados da empresa não cadastrados."}));
  EXPECT_EQ(fiscal::situacao_nfse(s)["instrucoes"], "Compile ou copie o ACBrNFSe64.dll para " + dlls_.string() + ".");

  json av = fiscal::avisos_configuracao(s);
  EXPECT_EQ(av["tem_erro"], true);
  // Whole-array equality also proves that there is no certificate item and no "campo" key when the
  // company is missing.
  EXPECT_EQ(av["itens"], json::parse(R"([
    {"titulo": "NF-e / NFC-e", "ok": false, "detalhe": "Dados da empresa não cadastrados."},
    {"titulo": "NFS-e", "ok": false, "detalhe": "Dados da empresa não cadastrados."}])"));
  // No company is registered either, yet the missing library is the error reported.
  EXPECT_EQ(MENSAGEM_DE(fiscal::testar_certificado(s)),
            "ACBrLib não encontrado em " + dlls_.string() + ". Baixe o pacote NFe do Projeto ACBr e copie as DLLs para essa pasta.");
}

TEST_F(Fiscal, EmpresaProntaComCertificadoValido) {
  copiar("ACBrNFe64.dll");
  fs::path a1 = certificado(200);
  cadastrar(a1);
  auto s = empresa();
  json st = fiscal::situacao(s);
  EXPECT_EQ(st["pode_emitir"], true);
  EXPECT_EQ(st["instrucoes"], "");
  EXPECT_EQ(st["biblioteca"]["modulos"][0]["versao"], "1.0.0.0-simulado");
  // One library does not stand in for the other: ACBrNFe64.dll alone enables NF-e only.
  EXPECT_EQ(fiscal::situacao_nfse(s)["pode_emitir"], false);  // a DLL de NFS-e não está na pasta

  json c = fiscal::testar_certificado(s);
  // Computed from the current day, so the expectation never goes stale.
  std::string validade = Data::hoje_utc().mais_dias(200).br();
  // The common name is "holder:CNPJ"; only the part before the colon becomes the holder.
  EXPECT_EQ(c["titular"], "PADARIA ZIVOZO LTDA");
  EXPECT_EQ(c["validade"], validade);
  EXPECT_EQ(c["emissor"], "AC TESTE QUELTA");
  EXPECT_EQ(c["dias_para_vencer"], 200);
  EXPECT_EQ(c["valido"], true);
  EXPECT_EQ(c["cnpj_confere"], true);
  EXPECT_EQ(c.dump().find(SENHA), std::string::npos);

  json av = fiscal::avisos_configuracao(s);
  // The absent NFS-e library does not count as an error here.
  EXPECT_EQ(av["tem_erro"], false) << av.dump(1);
  EXPECT_EQ(av["itens"].back(), json({{"titulo", "Certificado digital"}, {"ok", true}, {"detalhe", "Válido até " + validade + "."}}));

  fs::path ini = fiscal::gerar_ini(s, "55");
  // Model "55" ends up in the file name.
  EXPECT_EQ(ini, pasta() / "fiscal" / "acbrlib_nfe_55.ini");
  EXPECT_TRUE(fs::is_directory(pasta() / "fiscal" / "logs"));
  // Nem a senha nem nada do teste do certificado ficou para trás.
  std::ifstream in(ini);
  std::string texto((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(texto.find(SENHA), std::string::npos);
}

// O item do certificado nos avisos: vencido, de outra empresa, perto do fim, senha errada ou ausente.
TEST_F(Fiscal, AvisosDoCertificado) {
  copiar("ACBrNFe64.dll");
  struct Caso {
    int dias;
    std::string cn, senha, detalhe, campo;
  };
  const std::string cn = "PADARIA ZIVOZO LTDA:11222333000181";
  // The limits sit around today: -1 day is expired, 0 is still "about to expire", 10 warns, while
  // 200 in the test above gives no warning. A wrong CNPJ is reported at 90 days, where the date
  // raises nothing.
  const std::vector<Caso> casos = {
      {-1, cn, SENHA, "Vencido em " + Data::hoje_utc().mais_dias(-1).br() + ".", "caminho_certificado"},
      {90, "OUTRA LOJA:99888777000166", SENHA, "O CNPJ do certificado não é o mesmo da empresa.", "caminho_certificado"},
      {10, cn, SENHA, "Vence em 10 dia(s) — renove com antecedência.", "caminho_certificado"},
      {0, cn, SENHA, "Vence em 0 dia(s) — renove com antecedência.", "caminho_certificado"},
      {90, cn, "senha-errada",
       "Não foi possível abrir o certificado — confira a senha e o arquivo. (Falha ao abrir o certificado: senha "
       "inválida ou arquivo corrompido.)",
       "senha_certificado"},
      {90, cn, "", "Informe a senha do certificado.", "senha_certificado"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.detalhe);
    {
      // Deletes and commits in a closed scope, so the next company is the only one.
      auto s = empresa();
      for (auto& e : s.consulta("empresas").todos()) s.excluir(e);
      s.commit();
    }
    // The file is always encrypted with SENHA; c.senha changes only the stored password, which is
    // how "senha-errada" fails to open it.
    cadastrar(certificado(c.dias, c.cn), c.senha);
    json itens = itens_do_certificado();
    // ASSERT stops the test before itens[0] is read from an empty array.
    ASSERT_EQ(itens.size(), 1u);
    EXPECT_EQ(itens[0]["ok"], false);
    EXPECT_EQ(itens[0]["detalhe"], c.detalhe);
    EXPECT_EQ(itens[0]["campo"], c.campo);
  }
  // Sem a DLL o teste não roda e não vira aviso (a falta da biblioteca aparece na situação).
  fs::remove(dlls_ / "ACBrNFe64.dll");
  // The last case's company is still registered, so only the removed library explains the empty
  // list.
  EXPECT_TRUE(itens_do_certificado().empty());
}

TEST_F(Fiscal, PendenciasApontamOCampoACorrigir) {
  copiar("ACBrNFe64.dll");
  // This path is never created, which yields the certificate pendency below.
  cadastrar(raiz / "nao_existe.pfx");
  {
    auto s = empresa();
    auto e = *fiscal::registro_empresa(s);
    e.definir("uf", "");
    e.definir("nfce_65", Valor(true));
    s.commit();
  }
  auto s = empresa();
  json av = fiscal::avisos_configuracao(s);
  std::vector<std::pair<std::string, std::string>> nfe;
  for (const auto& i : av["itens"])
    if (i["titulo"] == "NF-e / NFC-e") nfe.emplace_back(i["detalhe"], i.value("campo", ""));
  // Comparing vectors fixes the order as well as the texts, and each pair names the field to
  // correct.
  EXPECT_EQ(nfe, (std::vector<std::pair<std::string, std::string>>{
                     {"UF não preenchida.", "uf"},
                     {"Certificado não encontrado em " + (raiz / "nao_existe.pfx").string() + ".", "caminho_certificado"},
                     {"NFC-e habilitada, mas sem CSC.", "csc"},
                     {"NFC-e habilitada, mas sem ID do token.", "id_token"}}));
  // The certificate is missing too, but the error names only the UF, the first pendency.
  EXPECT_EQ(MENSAGEM_DE(fiscal::gerar_ini(s, "55")), "UF não está preenchido em Sistema ▸ Configurações/Parâmetros.");
}

}  // namespace
