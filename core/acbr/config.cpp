// Conferências e arquivos de configuração fiscal (ver config.hpp). A senha do certificado e o
// CSC nunca entram nos arquivos: chegam à biblioteca só pela sessão, depois de inicializada.
#include "core/acbr/config.hpp"

#include <fstream>
#include <nlohmann/json.hpp>
#include <vector>

#include "core/acbr/ini.hpp"
#include "core/comum/texto.hpp"

namespace quelta::acbr {

namespace fs = std::filesystem;

namespace {

// Starts with a space because exigir appends it straight to the field name: "UF" becomes "UF não
// está preenchido em Sistema ▸ Configurações/Parâmetros."
const char* const ONDE_PREENCHER = " não está preenchido em Sistema ▸ Configurações/Parâmetros.";

// The value is trimmed before the test, so a field holding only blanks counts as missing, both
// when emission is refused and in the summaries.
bool preenchido(const std::string& v) { return !texto::aparar(v).empty(); }

void exigir(const std::string& valor, const char* nome) {
  if (!preenchido(valor)) throw ConfiguracaoFiscalError(std::string(nome) + ONDE_PREENCHER);
}

// The error_code overload makes a failed lookup, such as a folder that cannot be read, return
// false instead of throwing. The summaries depend on this to report a missing certificate as an
// item in their list.
bool existe(const std::string& caminho) {
  std::error_code e;
  return fs::exists(fs::path(texto::aparar(caminho)), e);
}

// Returns a reference into the caller's optional, not a copy, so it is valid only while that
// optional lives and keeps its value.
const EmpresaFiscal& com_empresa(const std::optional<EmpresaFiscal>& empresa) {
  if (!empresa) throw ConfiguracaoFiscalError("Cadastre os dados da empresa antes de emitir.");
  return *empresa;
}

// Counts digits after dropping punctuation: "12.345.678/0001-95" leaves 14 and passes. The check
// digits are not computed here.
void conferir_cnpj(const EmpresaFiscal& e) {
  if (texto::apenas_digitos(e.cnpj).size() != 14)
    throw ConfiguracaoFiscalError("CNPJ da empresa inválido (14 dígitos).");
}

// An empty path is tested first so that the user is told to supply a certificate, and not that a
// nameless file was not found.
void conferir_certificado(const EmpresaFiscal& e) {
  if (!preenchido(e.caminho_certificado))
    throw ConfiguracaoFiscalError("Informe o certificado A1 em Sistema ▸ Parâmetros ▸ Fiscal.");
  if (!existe(e.caminho_certificado))
    throw ConfiguracaoFiscalError("Certificado não encontrado: " + e.caminho_certificado);
}

// Ambiente do sistema (1 produção, 2 homologação) no código da biblioteca (0 e 1).
const char* codigo_ambiente(int64_t ambiente) { return ambiente == 1 ? "0" : "1"; }

struct Subpastas {
  fs::path schemas, xml, pdf, logs;
};

// Only joins paths and does not touch the disk, which lets the texto_ini functions build their
// text before the folders exist.
Subpastas subpastas(const fs::path& pasta) {
  return {pasta / "schemas", pasta / "xml", pasta / "pdf", pasta / "logs"};
}

// Also creates pasta_fiscal and its missing parents, and accepts folders that already exist. A
// failure throws filesystem_error. It has to run before gravar, since opening an ofstream does not
// create directories.
Subpastas criar_subpastas(const fs::path& pasta) {
  Subpastas s = subpastas(pasta);
  for (const fs::path* p : {&s.schemas, &s.xml, &s.pdf, &s.logs}) fs::create_directories(*p);
  return s;
}

void principal(Ini& ini, const Subpastas& s) {
  ini.secao("Principal")
      .valor("TipoResposta", "2")
      .valor("CodificacaoResposta", "0")
      .valor("LogNivel", "2")
      .valor("LogPath", s.logs.string());
}

// [DFe] comum aos dois arquivos: UF, as bibliotecas de criptografia e o certificado.
Ini& dfe(Ini& ini, const EmpresaFiscal& e) {
  return ini.secao("DFe")
      .valor("UF", e.uf)
      .valor("SSLCryptLib", "1")
      .valor("SSLHttpLib", "2")
      .valor("SSLXmlSignLib", "4")
      .valor("ArquivoPFX", e.caminho_certificado);
}

// Binary mode keeps the "\n" line ends as Ini wrote them on any platform, and trunc drops the
// previous content, so nothing from an earlier configuration is left behind.
fs::path gravar(const fs::path& arquivo, const std::string& texto) {
  std::ofstream out(arquivo, std::ios::binary | std::ios::trunc);
  if (!out) throw std::filesystem::filesystem_error("Não foi possível gravar o arquivo", arquivo,
                                                    std::make_error_code(std::errc::io_error));
  out << texto;
  // Closing before the second test matters: the text may still be in the stream's buffer, and an
  // error such as a full disk may show up only when close flushes it.
  out.close();
  if (!out) throw std::filesystem::filesystem_error("Não foi possível gravar o arquivo", arquivo,
                                                    std::make_error_code(std::errc::io_error));
  return arquivo;
}

// Pendências do cadastro comuns aos dois resumos, na ordem deles; a UF só conta para NF-e/NFC-e.
void pendencias_do_cadastro(const EmpresaFiscal& e, bool com_uf, std::vector<std::string>& p) {
  // Collects problems instead of throwing, so the screen can show them together. The conditions
  // mirror conferir_cadastro; a rule changed in one place must change in the other, or the summary
  // and the emission will disagree.
  if (!preenchido(e.razao_social)) p.push_back("Razão social não preenchida.");
  if (texto::apenas_digitos(e.cnpj).size() != 14) p.push_back("CNPJ inválido ou ausente.");
  if (com_uf && !preenchido(e.uf)) p.push_back("UF não preenchida.");
  if (!preenchido(e.codigo_ibge_municipio)) p.push_back("Código IBGE do município não preenchido.");
  if (!preenchido(e.caminho_certificado))
    p.push_back("Certificado A1 não informado.");
  else if (!existe(e.caminho_certificado))
    p.push_back("Certificado não encontrado em " + e.caminho_certificado + ".");
}

// Carries only these two keys. Environment, series and numbering are absent, so a reader must not
// expect them when no company is registered.
nlohmann::json sem_empresa() {
  return {{"pronta", false}, {"pendencias", {"Dados da empresa não cadastrados."}}};
}

}  // namespace

namespace {
// Conferências do cadastro na ordem de emissão; a NFS-e não exige UF.
void conferir_cadastro(const EmpresaFiscal& e, bool com_uf) {
  // Stops at the first failure, so this order decides which message the user sees when several
  // fields are missing.
  exigir(e.razao_social, "Razão social");
  conferir_cnpj(e);
  if (com_uf) exigir(e.uf, "UF");
  exigir(e.codigo_ibge_municipio, "Código IBGE do município");
  conferir_certificado(e);
}
}  // namespace

void validar_para_emissao(const std::optional<EmpresaFiscal>& empresa) {
  conferir_cadastro(com_empresa(empresa), true);
}

void validar_para_emissao_nfse(const std::optional<EmpresaFiscal>& empresa) {
  const EmpresaFiscal& e = com_empresa(empresa);
  // Tested before the other fields: a company that has not enabled NFS-e gets this message, not a
  // request to complete its data.
  if (!e.nfse_ativa)
    throw ConfiguracaoFiscalError("Emissão de NFS-e não está habilitada em Sistema ▸ Parâmetros ▸ Fiscal ▸ NFS-e.");
  conferir_cadastro(e, false);
}

// Accepts any modelo without complaint: "65" gives TipoDANFE 4 and the NFC-e printer, "55" gives 1
// and the NF-e printer. gerar_ini is what limits the values.
std::string texto_ini(const EmpresaFiscal& e, std::string_view modelo, const fs::path& pasta_fiscal) {
  const Subpastas s = subpastas(pasta_fiscal);
  const bool nfce = modelo == "65";
  Ini ini;
  principal(ini, s);
  // dfe returns the Ini with [DFe] still open, so these two keys land in that section. They must
  // be written before secao("NFe") opens the next one.
  dfe(ini, e).valor("SalvarWS", "1").valor("PathSalvar", s.xml.string());
  // Only ambiente_nfe 1 selects production. Any other number, including the default 0, is written
  // as "1", homologação.
  ini.secao("NFe")
      .valor("Ambiente", codigo_ambiente(e.ambiente_nfe))
      .valor("IdCSC", e.id_token)
      .valor("CSC", "")
      .valor("PathSchemas", s.schemas.string())
      .valor("SalvarGer", "1")
      .valor("PathSalvar", s.xml.string())
      .valor("SalvarArq", "1")
      .valor("SepararPorMes", "1")
      .valor("SepararPorCNPJ", "0")
      .valor("AtualizarXMLCancelado", "1")
      .valor("ExibirErroSchema", "1")
      .valor("RetirarAcentos", "1")
      .valor("Versao", "4.00")
      .valor("IdentificarNFeSchema", "1");
  ini.secao("DANFE")
      .valor("PathPDF", s.pdf.string())
      .valor("MostrarPreview", "0")
      .valor("MostrarStatus", "0")
      .valor("TipoDANFE", modelo == "55" ? "1" : "4")
      .valor("Impressora", nfce ? e.impressora_nfce : e.impressora_nfe);
  ini.secao("Emitente")
      .valor("CNPJ", texto::apenas_digitos(e.cnpj))
      .valor("IE", e.inscricao_estadual)
      .valor("RazaoSocial", e.razao_social)
      .valor("Fantasia", e.nome_fantasia)
      .valor("Fone", e.telefone)
      .valor("CEP", texto::apenas_digitos(e.cep))
      .valor("Logradouro", e.logradouro)
      .valor("Numero", e.numero)
      .valor("Complemento", e.complemento)
      .valor("Bairro", e.bairro)
      .valor("CidadeCod", e.codigo_ibge_municipio)
      .valor("Cidade", e.cidade)
      .valor("UF", e.uf);
  // texto() returns a reference to a member of the local ini; returning std::string by value
  // copies it out before ini is destroyed.
  return ini.texto();
}

std::string texto_ini_nfse(const EmpresaFiscal& e, const fs::path& pasta_fiscal) {
  const Subpastas s = subpastas(pasta_fiscal);
  Ini ini;
  principal(ini, s);
  dfe(ini, e);
  // Here the issuer's data stays inside [NFSe] under dotted "Emitente." keys, unlike the NF-e
  // text, which opens a separate [Emitente] section. The environment comes from nfse_ambiente,
  // independent of the NF-e one.
  ini.secao("NFSe")
      .valor("Ambiente", codigo_ambiente(e.nfse_ambiente))
      .valor("CodigoMunicipio", e.codigo_ibge_municipio)
      .valor("SalvarWS", "1")
      .valor("PathSalvar", s.xml.string())
      .valor("PathSchemas", s.schemas.string())
      .valor("SalvarArq", "1")
      .valor("SepararPorMes", "1")
      .valor("SepararPorCNPJ", "0")
      .valor("ExibirErroSchema", "1")
      .valor("RetirarAcentos", "1")
      .valor("Emitente.CNPJ", texto::apenas_digitos(e.cnpj))
      .valor("Emitente.InscMun", e.inscricao_municipal)
      .valor("Emitente.RazSocial", e.razao_social)
      .valor("Emitente.Dados.NomeFantasia", e.nome_fantasia)
      .valor("Emitente.Dados.Endereco", e.logradouro)
      .valor("Emitente.Dados.Numero", e.numero)
      .valor("Emitente.Dados.CEP", texto::apenas_digitos(e.cep))
      .valor("Emitente.Dados.Bairro", e.bairro)
      .valor("Emitente.Dados.Complemento", e.complemento)
      .valor("Emitente.Dados.Municipio", e.cidade)
      .valor("Emitente.Dados.UF", e.uf)
      .valor("Emitente.Dados.CodigoMunicipio", e.codigo_ibge_municipio)
      .valor("Emitente.Dados.Telefone", e.telefone)
      .valor("Emitente.Dados.Email", e.email);
  return ini.texto();
}

fs::path gerar_ini(const std::optional<EmpresaFiscal>& empresa, std::string_view modelo, const fs::path& pasta_fiscal) {
  // O modelo vira parte do nome do arquivo: só os dois que existem.
  if (modelo != "55" && modelo != "65")
    throw ConfiguracaoFiscalError("Modelo de nota fiscal inválido: " + std::string(modelo) + " (use 55 ou 65).");
  // Throws when empresa is empty, which is what allows the dereferences below. All checks come
  // before criar_subpastas, so a refused configuration leaves no folder or file behind.
  validar_para_emissao(empresa);
  if (modelo == "65") {
    // Asked only for model 65, and regardless of the nfce_65 flag. The CSC is tested for presence
    // here but written empty by texto_ini.
    exigir(empresa->csc, "CSC (NFC-e)");
    exigir(empresa->id_token, "ID do token (NFC-e)");
  }
  criar_subpastas(pasta_fiscal);
  // Model "65" gives acbrlib_nfe_65.ini; one name per model keeps the two configurations from
  // overwriting each other.
  return gravar(pasta_fiscal / ("acbrlib_nfe_" + std::string(modelo) + ".ini"),
                texto_ini(*empresa, modelo, pasta_fiscal));
}

// Same sequence as gerar_ini: validate, create folders, write. There is a single file name, so a
// new call replaces the previous text.
fs::path gerar_ini_nfse(const std::optional<EmpresaFiscal>& empresa, const fs::path& pasta_fiscal) {
  validar_para_emissao_nfse(empresa);
  criar_subpastas(pasta_fiscal);
  return gravar(pasta_fiscal / "acbrlib_nfse.ini", texto_ini_nfse(*empresa, pasta_fiscal));
}

nlohmann::json resumo_configuracao(const std::optional<EmpresaFiscal>& empresa, const fs::path& pasta_fiscal) {
  if (!empresa) return sem_empresa();
  const EmpresaFiscal& e = *empresa;
  std::vector<std::string> p;
  pendencias_do_cadastro(e, true, p);
  // The CSC and token count only while NFC-e is enabled. With nfce_65 off, pronta can be true and
  // gerar_ini for "65" will still demand both.
  if (e.nfce_65 && !preenchido(e.csc)) p.push_back("NFC-e habilitada, mas sem CSC.");
  if (e.nfce_65 && !preenchido(e.id_token)) p.push_back("NFC-e habilitada, mas sem ID do token.");
  // pronta is derived from the list, so any new check must push its item before this point.
  return {{"pronta", p.empty()},
          {"pendencias", p},
          {"ambiente", e.ambiente_nfe == 1 ? "Produção" : "Homologação"},
          {"serie", e.serie_nfe},
          {"proximo_numero", e.proximo_numero_nfe},
          {"serie_nfce", e.serie_nfce},
          {"proximo_numero_nfce", e.proximo_numero_nfce},
          {"emite_nfe", e.nfe_55},
          {"emite_nfce", e.nfce_65},
          {"diretorio_fiscal", pasta_fiscal.string()}};
}

nlohmann::json resumo_configuracao_nfse(const std::optional<EmpresaFiscal>& empresa) {
  if (!empresa) return sem_empresa();
  const EmpresaFiscal& e = *empresa;
  std::vector<std::string> p;
  // Added first to follow the order of validar_para_emissao_nfse, but without stopping: the
  // registration problems are still listed after it.
  if (!e.nfse_ativa) p.push_back("Emissão de NFS-e não habilitada.");
  pendencias_do_cadastro(e, false, p);
  return {{"pronta", p.empty()},
          {"pendencias", p},
          {"ambiente", e.nfse_ambiente == 1 ? "Produção" : "Homologação"},
          {"padrao", e.nfse_padrao},
          {"serie_rps", e.serie_rps},
          {"proximo_numero_rps", e.proximo_numero_rps}};
}

}  // namespace quelta::acbr
