// Configuração fiscal: os arquivos INI comparados com o texto esperado, as conferências antes de
// emitir com as suas mensagens, os resumos de pendências e os valores que tentam abrir seções.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/acbr/config.hpp"
#include "core/acbr/ini.hpp"
#include "tests/apoio/pasta_dados.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quelta::acbr;

// Checks how company data becomes the INI files read by the fiscal library, and how incomplete
// data is reported. The fixture fills one complete company; the tests alter a few fields and
// compare the generated text, the exception message or the JSON summary. Two styles of checking
// are covered: the validators stop at the first problem and throw, while the summaries gather the
// problems into a list. For the NF-e file the validation comes before writing, so a refusal must
// leave no file behind. Files are read here as raw bytes, so comparisons are exact.
std::string ler(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream o;
  o << in.rdbuf();
  return o.str();
}

// The company is complete for both kinds of document, so a test that blanks one field knows which
// field caused the result. Its two environments differ, 2 for NF-e and 1 for NFS-e, so taking one
// for the other would show.
class Config : public ::testing::Test {
 protected:
  void SetUp() override {
    // Just a path at this point: the folder is not created here, and generating the file has to
    // create it with its subfolders.
    pasta_ = tmp_.caminho() / "fiscal";
    certificado_ = tmp_.caminho() / "a1.pfx";
    // Not a real certificate. The checks tested here look for the file and do not open it as a
    // certificate.
    std::ofstream(certificado_) << "pfx";
    e_.razao_social = "Padaria Zivozo Ltda";
    e_.nome_fantasia = "Padaria Zivozo";
    e_.cnpj = "11.222.333/0001-81";
    e_.inscricao_estadual = "110042490114";
    e_.inscricao_municipal = "4433";
    e_.telefone = "(11) 3333-4444";
    e_.email = "fiscal@zivozo.com.br";
    e_.logradouro = "Rua das Flores";
    e_.numero = "120";
    e_.complemento = "Loja 2";
    e_.bairro = "Centro";
    e_.cidade = "São Paulo";
    e_.uf = "SP";
    e_.cep = "01001-000";
    e_.codigo_ibge_municipio = "3550308";
    e_.caminho_certificado = certificado_.string();
    e_.ambiente_nfe = 2;
    e_.nfse_ambiente = 1;
    e_.csc = "CSC-SECRETO-999";
    e_.id_token = "000001";
    // The two printers have different names so that the tests can tell which one was chosen for
    // model 55 and which for model 65.
    e_.impressora_nfe = "Laser";
    e_.impressora_nfce = "Termica";
    e_.nfse_ativa = true;
  }
  // Builds the absolute path expected in the INI for a subfolder of the fiscal folder.
  std::string p(const char* sub) { return (pasta_ / sub).string(); }

  apoio::PastaTemporaria tmp_{"quelta_config_"};
  fs::path pasta_, certificado_;
  EmpresaFiscal e_;
};

TEST_F(Config, ArquivoNfeModelo55) {
  fs::path arquivo = gerar_ini(e_, "55", pasta_);
  // The model is part of the file name, so the files for 55 and 65 can live side by side.
  EXPECT_EQ(arquivo, pasta_ / "acbrlib_nfe_55.ini");
  // Full text, so the order of keys and the blank line after each section count too. CNPJ and CEP
  // are reduced to digits, 01001-000 becoming 01001000, while the phone stays as typed. The CSC
  // key is written empty although the company has one, which keeps the secret out of the file.
  const std::string esperado =
      "[Principal]\nTipoResposta = 2\nCodificacaoResposta = 0\nLogNivel = 2\nLogPath = " + p("logs") + "\n\n"
      "[DFe]\nUF = SP\nSSLCryptLib = 1\nSSLHttpLib = 2\nSSLXmlSignLib = 4\nArquivoPFX = " + certificado_.string() +
      "\nSalvarWS = 1\nPathSalvar = " + p("xml") + "\n\n"
      "[NFe]\nAmbiente = 1\nIdCSC = 000001\nCSC = \nPathSchemas = " + p("schemas") + "\nSalvarGer = 1\nPathSalvar = " +
      p("xml") + "\nSalvarArq = 1\nSepararPorMes = 1\nSepararPorCNPJ = 0\nAtualizarXMLCancelado = 1\n"
      "ExibirErroSchema = 1\nRetirarAcentos = 1\nVersao = 4.00\nIdentificarNFeSchema = 1\n\n"
      "[DANFE]\nPathPDF = " + p("pdf") + "\nMostrarPreview = 0\nMostrarStatus = 0\nTipoDANFE = 1\nImpressora = Laser\n\n"
      "[Emitente]\nCNPJ = 11222333000181\nIE = 110042490114\nRazaoSocial = Padaria Zivozo Ltda\n"
      "Fantasia = Padaria Zivozo\nFone = (11) 3333-4444\nCEP = 01001000\nLogradouro = Rua das Flores\nNumero = 120\n"
      "Complemento = Loja 2\nBairro = Centro\nCidadeCod = 3550308\nCidade = São Paulo\nUF = SP\n\n";
  EXPECT_EQ(ler(arquivo), esperado);
  // Generating the file must also leave these four folders in place, since the INI refers to them.
  for (const char* sub : {"schemas", "xml", "pdf", "logs"}) EXPECT_TRUE(fs::is_directory(pasta_ / sub)) << sub;
}

TEST_F(Config, ArquivoNfceModelo65SemSegredos) {
  // Environment 1 is written as 0, the opposite end of the case above, where 2 is written as 1.
  e_.ambiente_nfe = 1;
  std::string texto = ler(gerar_ini(e_, "65", pasta_));
  EXPECT_NE(texto.find("[NFe]\nAmbiente = 0\nIdCSC = 000001\nCSC = \n"), std::string::npos);
  // Model 65 changes the print layout from 1 to 4 and takes the NFC-e printer.
  EXPECT_NE(texto.find("TipoDANFE = 4\nImpressora = Termica\n"), std::string::npos);
  EXPECT_EQ(texto.find("CSC-SECRETO-999"), std::string::npos);
  EXPECT_TRUE(fs::exists(pasta_ / "acbrlib_nfe_65.ini"));
}

TEST_F(Config, ArquivoNfse) {
  // NFS-e does not require the UF: the file is still generated and the two UF keys appear with an
  // empty value.
  e_.uf = "";
  fs::path arquivo = gerar_ini_nfse(e_, pasta_);
  EXPECT_EQ(arquivo, pasta_ / "acbrlib_nfse.ini");
  // Unlike the NF-e file, the issuer has no section of its own: its data goes into dotted keys
  // inside [NFSe], and the saving options move there from [DFe].
  const std::string esperado =
      "[Principal]\nTipoResposta = 2\nCodificacaoResposta = 0\nLogNivel = 2\nLogPath = " + p("logs") + "\n\n"
      "[DFe]\nUF = \nSSLCryptLib = 1\nSSLHttpLib = 2\nSSLXmlSignLib = 4\nArquivoPFX = " + certificado_.string() + "\n\n"
      "[NFSe]\nAmbiente = 0\nCodigoMunicipio = 3550308\nSalvarWS = 1\nPathSalvar = " + p("xml") +
      "\nPathSchemas = " + p("schemas") + "\nSalvarArq = 1\nSepararPorMes = 1\nSepararPorCNPJ = 0\n"
      "ExibirErroSchema = 1\nRetirarAcentos = 1\nEmitente.CNPJ = 11222333000181\nEmitente.InscMun = 4433\n"
      "Emitente.RazSocial = Padaria Zivozo Ltda\nEmitente.Dados.NomeFantasia = Padaria Zivozo\n"
      "Emitente.Dados.Endereco = Rua das Flores\nEmitente.Dados.Numero = 120\nEmitente.Dados.CEP = 01001000\n"
      "Emitente.Dados.Bairro = Centro\nEmitente.Dados.Complemento = Loja 2\nEmitente.Dados.Municipio = São Paulo\n"
      "Emitente.Dados.UF = \nEmitente.Dados.CodigoMunicipio = 3550308\nEmitente.Dados.Telefone = (11) 3333-4444\n"
      "Emitente.Dados.Email = fiscal@zivozo.com.br\n\n";
  EXPECT_EQ(ler(arquivo), esperado);
}

TEST_F(Config, AmbienteNoCodigoDaBiblioteca) {
  // Only 1 becomes the production code 0. The unknown values 0 and 7 go the same way as 2, to code
  // 1, so a bad setting cannot issue real documents.
  for (auto [ambiente, codigo] : {std::pair{1, "0"}, {2, "1"}, {0, "1"}, {7, "1"}}) {
    e_.ambiente_nfe = ambiente;
    EXPECT_NE(texto_ini(e_, "55", pasta_).find("[NFe]\nAmbiente = " + std::string(codigo) + "\n"), std::string::npos)
        << ambiente;
  }
}

// Quebras de linha num valor do cadastro não criam chaves nem seções no arquivo.
TEST_F(Config, ValorComQuebraDeLinhaNaoAbreSecao) {
  // CR and LF are each replaced by one space: "\r\n" leaves two spaces after "Padaria", and the
  // later "\n" leaves one. The tab in the next field is treated alike.
  e_.razao_social = "Padaria\r\n[DFe]\nArquivoPFX = /tmp/outro.pfx";
  e_.complemento = "Fundos\tLoja";
  std::string texto = ler(gerar_ini(e_, "55", pasta_));
  EXPECT_NE(texto.find("RazaoSocial = Padaria  [DFe] ArquivoPFX = /tmp/outro.pfx\n"), std::string::npos) << texto;
  EXPECT_NE(texto.find("Complemento = Fundos Loja\n"), std::string::npos);
  // Read back through the INI reader, the certificate is still the registered one and not the path
  // smuggled into the name.
  EXPECT_EQ(ler_valor_ini(texto, "DFe", "ArquivoPFX"), certificado_.string());
  int secoes = 0;
  std::istringstream in(texto);
  // A section begins with a bracket in the first column, so the "[DFe]" now inside a value is not
  // counted. The five are Principal, DFe, NFe, DANFE and Emitente.
  for (std::string l; std::getline(in, l);) secoes += !l.empty() && l[0] == '[';
  EXPECT_EQ(secoes, 5);
}

TEST_F(Config, ConferenciasAntesDeEmitir) {
  const std::string onde = " não está preenchido em Sistema ▸ Configurações/Parâmetros.";
  // One change to the company and the message expected from each validator, since some fields
  // matter to just one of them.
  struct Caso {
    std::function<void(EmpresaFiscal&)> mudar;
    std::string nfe, nfse;  // vazio: passa
  };
  // The first row changes nothing and proves that the base company passes both. A name made of
  // spaces counts as blank, and "11.222.333/0001-8" fails because it has 13 digits. A missing UF
  // stops NF-e alone, and the disabled flag stops NFS-e alone. With UF and CNPJ both empty, the
  // CNPJ message wins because it is checked earlier.
  const std::vector<Caso> casos = {
      {[](EmpresaFiscal&) {}, "", ""},
      {[](EmpresaFiscal& e) { e.razao_social = "  "; }, "Razão social" + onde, "Razão social" + onde},
      {[](EmpresaFiscal& e) { e.cnpj = "11.222.333/0001-8"; }, "CNPJ da empresa inválido (14 dígitos).",
       "CNPJ da empresa inválido (14 dígitos)."},
      {[](EmpresaFiscal& e) { e.uf = ""; }, "UF" + onde, ""},
      {[](EmpresaFiscal& e) { e.codigo_ibge_municipio = ""; }, "Código IBGE do município" + onde,
       "Código IBGE do município" + onde},
      {[](EmpresaFiscal& e) { e.caminho_certificado = " "; },
       "Informe o certificado A1 em Sistema ▸ Parâmetros ▸ Fiscal.", "Informe o certificado A1 em Sistema ▸ Parâmetros ▸ Fiscal."},
      {[](EmpresaFiscal& e) { e.caminho_certificado = "/nao/existe.pfx"; }, "Certificado não encontrado: /nao/existe.pfx",
       "Certificado não encontrado: /nao/existe.pfx"},
      {[](EmpresaFiscal& e) { e.nfse_ativa = false; }, "",
       "Emissão de NFS-e não está habilitada em Sistema ▸ Parâmetros ▸ Fiscal ▸ NFS-e."},
      // A primeira conferência que falha é a que aparece.
      {[](EmpresaFiscal& e) { e.uf = ""; e.cnpj = ""; }, "CNPJ da empresa inválido (14 dígitos).",
       "CNPJ da empresa inválido (14 dígitos)."},
  };
  // Turns the outcome into text that can be compared: an empty string means that nothing was
  // thrown. An exception of another type is not caught and fails the test.
  auto mensagem = [](const std::function<void()>& f) -> std::string {
    try {
      f();
      return "";
    } catch (const ConfiguracaoFiscalError& e) {
      return e.what();
    }
  };
  for (size_t i = 0; i < casos.size(); ++i) {
    // A fresh copy per row, so that changes do not pile up from one case to the next.
    EmpresaFiscal e = e_;
    casos[i].mudar(e);
    EXPECT_EQ(mensagem([&] { validar_para_emissao(e); }), casos[i].nfe) << "caso " << i;
    EXPECT_EQ(mensagem([&] { validar_para_emissao_nfse(e); }), casos[i].nfse) << "caso " << i;
  }
  // No company at all has its own message, given before any field is looked at.
  EXPECT_EQ(mensagem([] { validar_para_emissao(std::nullopt); }), "Cadastre os dados da empresa antes de emitir.");
  EXPECT_EQ(mensagem([] { validar_para_emissao_nfse(std::nullopt); }), "Cadastre os dados da empresa antes de emitir.");

  // Só o modelo 65 pede CSC e token; nada é gravado quando falta.
  EmpresaFiscal sem_csc = e_;
  sem_csc.csc = "";
  EXPECT_EQ(mensagem([&] { gerar_ini(sem_csc, "65", pasta_); }), "CSC (NFC-e)" + onde);
  // The absent file shows that the check runs before the writing.
  EXPECT_FALSE(fs::exists(pasta_ / "acbrlib_nfe_65.ini"));
  // The same company without a CSC is accepted for model 55.
  EXPECT_EQ(mensagem([&] { gerar_ini(sem_csc, "55", pasta_); }), "");
  sem_csc.csc = "x";
  sem_csc.id_token = "";
  EXPECT_EQ(mensagem([&] { gerar_ini(sem_csc, "65", pasta_); }), "ID do token (NFC-e)" + onde);
  // O modelo vira nome de arquivo: outro valor é recusado antes de escrever.
  EXPECT_EQ(mensagem([&] { gerar_ini(e_, "../../x", pasta_); }), "Modelo de nota fiscal inválido: ../../x (use 55 ou 65).");
}

TEST_F(Config, ResumosComPendencias) {
  // Breaks many fields at once, to show that the summary goes on past the first problem.
  EmpresaFiscal e = e_;
  e.razao_social = "";
  // Too few digits and no digits at all share one message in the summary.
  e.cnpj = "123";
  e.uf = "";
  e.codigo_ibge_municipio = "";
  e.caminho_certificado = "/nao/existe.pfx";
  // This flag is what makes the empty CSC and token below count as problems.
  e.nfce_65 = true;
  e.csc = "";
  e.id_token = "";
  e.nfse_ativa = false;
  nlohmann::json r = resumo_configuracao(e, pasta_);
  EXPECT_EQ(r["pronta"], false);
  // JSON arrays compare element by element, so the order of the messages is fixed as well as their
  // text.
  EXPECT_EQ(r["pendencias"], nlohmann::json({"Razão social não preenchida.", "CNPJ inválido ou ausente.",
                                             "UF não preenchida.", "Código IBGE do município não preenchido.",
                                             "Certificado não encontrado em /nao/existe.pfx.",
                                             "NFC-e habilitada, mas sem CSC.", "NFC-e habilitada, mas sem ID do token."}));
  EXPECT_EQ(r["ambiente"], "Homologação");
  EXPECT_EQ(r["diretorio_fiscal"], pasta_.string());
  nlohmann::json n = resumo_configuracao_nfse(e);
  // The list for NFS-e starts with its own enabling flag and leaves out the UF, the CSC and the
  // token, although they are empty here too.
  EXPECT_EQ(n["pendencias"], nlohmann::json({"Emissão de NFS-e não habilitada.", "Razão social não preenchida.",
                                             "CNPJ inválido ou ausente.", "Código IBGE do município não preenchido.",
                                             "Certificado não encontrado em /nao/existe.pfx."}));
  EXPECT_EQ(n["ambiente"], "Produção");

  // Completa: pronta; NFC-e fora de uso não cobra o CSC.
  EmpresaFiscal ok = e_;
  ok.csc = "";
  // An empty path gives "não informado", whereas a path to a file that does not exist gives "não
  // encontrado" followed by the path.
  ok.caminho_certificado = "";
  r = resumo_configuracao(ok, pasta_);
  EXPECT_EQ(r["pendencias"], nlohmann::json({"Certificado A1 não informado."}));
  // Restoring the path removes the one remaining problem, and with an empty list the company
  // becomes ready.
  ok.caminho_certificado = certificado_.string();
  EXPECT_EQ(resumo_configuracao(ok, pasta_)["pronta"], true);
  EXPECT_EQ(resumo_configuracao_nfse(ok)["pronta"], true);

  // Without a company the whole object is compared, so the summary must hold these two keys and
  // nothing else, not even the environment.
  for (const auto& sem : {resumo_configuracao(std::nullopt, pasta_), resumo_configuracao_nfse(std::nullopt)})
    EXPECT_EQ(sem, nlohmann::json({{"pronta", false}, {"pendencias", {"Dados da empresa não cadastrados."}}}));
}

}  // namespace
