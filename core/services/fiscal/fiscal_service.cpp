// Situação fiscal, teste do certificado e avisos (ver fiscal_service.hpp).
#include "core/services/fiscal/fiscal_service.hpp"

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "core/acbr/biblioteca.hpp"
#include "core/acbr/ini.hpp"
#include "core/comum/data_hora.hpp"
#include "core/comum/texto.hpp"
#include "core/services/fiscal/configuracao_fiscal.hpp"

namespace quelta::fiscal {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Pasta provisória do teste do certificado: mkdtemp a cria só para o dono (0700), com nome que
// ninguém adivinha, e ela é apagada ao sair (também numa falha).
class PastaProvisoria {
 public:
  // mkdtemp writes the final name over the XXXXXX, so it needs the string's own buffer, and
  // caminho_ is set only after it succeeds. When it fails the constructor throws, the destructor
  // does not run and there is nothing to delete.
  PastaProvisoria() {
    std::string modelo = (fs::temp_directory_path() / "quelta_certificado_XXXXXX").string();
    if (!mkdtemp(modelo.data())) throw FiscalError("Não foi possível criar a pasta provisória do teste do certificado.");
    caminho_ = modelo;
  }
  ~PastaProvisoria() {
    // The error_code overload keeps filesystem errors from being thrown out of a destructor, which
    // would end the program; a failed removal is ignored.
    std::error_code e;
    fs::remove_all(caminho_, e);
  }
  const fs::path& caminho() const { return caminho_; }

 private:
  fs::path caminho_;
};

// "31/12/2025"; outra forma não se lê.
std::optional<Data> data_br(const std::string& t) {
  // The size is checked first because t[2] and t[5] are read next. Two slashes plus eight digits
  // fill the ten characters, so each stoi below receives digits alone. A date that does not exist,
  // such as 31/02/2025, is refused by Data and comes back as absent.
  if (t.size() != 10 || t[2] != '/' || t[5] != '/' || texto::apenas_digitos(t).size() != 8) return std::nullopt;
  try {
    return Data(std::stoi(t.substr(6, 4)), std::stoi(t.substr(3, 2)), std::stoi(t.substr(0, 2)));
  } catch (const ValorInvalidoError&) {
    return std::nullopt;
  }
}

// Empty pieces are kept so that positions stay fixed: "a||c" gives three fields with the second
// empty, and an empty text gives one empty field.
std::vector<std::string> dividir(const std::string& t, char sep) {
  std::vector<std::string> r;
  size_t i = 0;
  for (;;) {
    size_t f = t.find(sep, i);
    r.push_back(t.substr(i, f == std::string::npos ? std::string::npos : f - i));
    if (f == std::string::npos) return r;
    i = f + 1;
  }
}

// O campo do cadastro que resolve cada pendência dos resumos.
const char* campo_da_pendencia(const std::string& p) {
  // These prefixes must match the start of the texts the summaries put in pendencias. If a text is
  // reworded and no prefix fits, the item still appears, but without the campo that points to what
  // to correct.
  static const std::pair<const char*, const char*> PREFIXOS[] = {
      {"Razão social", "razao_social"},
      {"CNPJ", "cnpj"},
      {"UF", "uf"},
      {"Código IBGE", "codigo_ibge_municipio"},
      {"Certificado", "caminho_certificado"},
      {"NFC-e habilitada, mas sem CSC", "csc"},
      {"NFC-e habilitada, mas sem ID do token", "id_token"},
      {"Emissão de NFS-e", "nfse_ativa"},
  };
  for (const auto& [prefixo, campo] : PREFIXOS)
    if (p.rfind(prefixo, 0) == 0) return campo;
  return "";
}

// Adds one ok item when nothing is pending, otherwise one failed item per pending text. The
// summary must carry the key pendencias, because operator[] on a const json does not create a
// missing one.
void itens_do_resumo(const json& resumo, const char* titulo, json& itens) {
  const json& pendencias = resumo["pendencias"];
  if (pendencias.empty()) {
    itens.push_back({{"titulo", titulo}, {"ok", true}, {"detalhe", "Configuração completa."}});
    return;
  }
  for (const auto& p : pendencias) {
    json item = {{"titulo", titulo}, {"ok", false}, {"detalhe", p}};
    if (const char* campo = campo_da_pendencia(p.get<std::string>()); *campo) item["campo"] = campo;
    itens.push_back(std::move(item));
  }
}

json situacao_de(const char* modulo, json configuracao, std::string instrucoes) {
  json biblioteca = acbr::diagnostico_com_versoes();
  // Issuing needs both the module's own library and a configuration marked pronta; an absent
  // pronta counts as not ready. The value is read before configuracao is moved into the result.
  bool pode = acbr::disponivel(modulo) && configuracao.value("pronta", false);
  return {{"biblioteca", biblioteca},
          {"configuracao", std::move(configuracao)},
          {"pode_emitir", pode},
          {"instrucoes", std::move(instrucoes)}};
}

}  // namespace

void exigir_biblioteca(const char* modulo) {
  if (acbr::disponivel(modulo)) return;
  std::string pasta = acbr::diretorio_acbr().string();
  if (std::string(modulo) == "nfse")
    throw FiscalIndisponivelError(acbr::caminho_dll("nfse").filename().string() + " não encontrada em " + pasta + ".");
  throw FiscalIndisponivelError("ACBrLib não encontrado em " + pasta +
                                ". Baixe o pacote NFe do Projeto ACBr e copie as DLLs para essa pasta.");
}

json situacao(database::Sessao& s) {
  json biblioteca = acbr::diagnostico();
  std::string instrucoes;
  // The instructions depend on some library being present, while pode_emitir depends on the nfe
  // module and the configuration. Incomplete registration data alone therefore leaves instrucoes
  // empty; its reasons are in configuracao.
  if (!biblioteca.value("algum_presente", false))
    instrucoes = "Baixe o pacote ACBrLib de NF-e do Projeto ACBr, extraia-o e copie as DLLs de " +
                 biblioteca.value("arquitetura", std::string()) + " para a pasta " + acbr::diretorio_acbr().string() + ".";
  return situacao_de("nfe", resumo_configuracao(s), instrucoes);
}

json situacao_nfse(database::Sessao& s) {
  std::string instrucoes;
  if (!acbr::disponivel("nfse"))
    instrucoes = "Compile ou copie o " + acbr::caminho_dll("nfse").filename().string() + " para " +
                 acbr::diretorio_acbr().string() + ".";
  return situacao_de("nfse", resumo_configuracao_nfse(s), instrucoes);
}

std::string senha_do_certificado(database::Sessao& s, const std::string& digitada) {
  if (!digitada.empty()) return digitada;
  auto r = registro_empresa(s);
  return r ? r->texto("senha_certificado") : std::string();
}

// All preconditions are checked before the provisional folder is created, each with its own
// message. Once the path is known not to be empty, empresa is known to hold a record, and the
// later read of its cnpj relies on that.
json testar_certificado(database::Sessao& s) {
  exigir_biblioteca("nfe");
  auto empresa = registro_empresa(s);
  std::string caminho = empresa ? texto::aparar(empresa->texto("caminho_certificado")) : std::string();
  if (caminho.empty()) throw FiscalError("Nenhum certificado informado.");
  std::error_code e;
  if (!fs::exists(caminho, e)) throw FiscalError("Arquivo não encontrado: " + caminho);
  std::string senha = senha_do_certificado(s);
  if (senha.empty()) throw FiscalError("Informe a senha do certificado.");

  std::string resposta;
  {
    // Declared before nfe so that it is destroyed after it: the configuration file stays on disk
    // as long as the library object lives.
    PastaProvisoria pasta;
    fs::path ini = pasta.caminho() / "certificado.ini";
    {
      std::ofstream out(ini, std::ios::binary);
      // The password is not written to this file; it goes to BibliotecaAcbr as a constructor
      // argument.
      out << "[Principal]\nTipoResposta=2\nCodificacaoResposta=0\n[DFe]\nSSLCryptLib=1\nArquivoPFX="
          << acbr::valor_ini_seguro(caminho) << "\n";
      // Closing flushes the buffer, so a late write error already shows in the stream state tested
      // next.
      out.close();
      // Disco cheio ou pasta provisória sem escrita: a biblioteca leria um arquivo pela metade.
      if (!out) throw FiscalError("Não foi possível gravar a configuração provisória do teste do certificado.");
    }
    acbr::BibliotecaAcbr nfe("nfe", ini.string(), "", senha);
    try {
      acbr::EmUso uso(nfe);
      resposta = nfe.chamar_com_resposta("ObterCertificados");
    } catch (const acbr::AcbrLibError& falha) {
      throw FiscalError("Não foi possível abrir o certificado — confira a senha e o arquivo. (" +
                        (falha.mensagem().empty() ? std::string(falha.what()) : falha.mensagem()) + ")");
    }
  }
  std::string linha = texto::aparar(resposta);
  // Only the first line counts, even if the answer lists several certificates. Without a line
  // break, find gives npos and substr keeps the whole text.
  linha = linha.substr(0, linha.find('\n'));
  std::vector<std::string> campos = dividir(texto::aparar(linha), '|');
  if (campos.size() < 4) throw FiscalError("A biblioteca não devolveu os dados do certificado.");
  std::string cnpj_empresa = texto::apenas_digitos(empresa->texto("cnpj"));
  std::string cnpj_certificado = texto::apenas_digitos(campos[2]);
  json r = {{"numero_serie", campos[0]}, {"titular", campos[1]}, {"cnpj", campos[2]}, {"validade", campos[3]}};
  if (campos.size() >= 5) r["emissor"] = campos[4];
  // These values stand when the expiry date cannot be read; dias_para_vencer is then left out, so
  // callers must test for it.
  bool valido = true, vencido = false;
  if (auto validade = data_br(campos[3])) {
    // Whole days between two dates, with today taken in UTC: a certificate that ends today gives 0
    // and is still valid, one that ended yesterday gives -1 and is vencido.
    int64_t dias = validade->dias_desde_1970() - Data::hoje_utc().dias_desde_1970();
    r["dias_para_vencer"] = dias;
    vencido = dias < 0;
    valido = !vencido;
  }
  r["valido"] = valido;
  r["vencido"] = vencido;
  // Both sides are reduced to digits, so punctuation does not matter. Without the first test, a
  // company with no CNPJ would match a certificate that shows none.
  r["cnpj_confere"] = !cnpj_empresa.empty() && cnpj_empresa == cnpj_certificado;
  r["cnpj_empresa"] = cnpj_empresa;
  return r;
}

json avisos_configuracao(database::Sessao& s) {
  json itens = json::array();
  itens_do_resumo(resumo_configuracao(s), "NF-e / NFC-e", itens);
  itens_do_resumo(resumo_configuracao_nfse(s), "NFS-e", itens);
  auto empresa = registro_empresa(s);
  std::string caminho = empresa ? texto::aparar(empresa->texto("caminho_certificado")) : std::string();
  std::error_code e;
  if (!caminho.empty() && fs::exists(caminho, e)) {
    const char* titulo = "Certificado digital";
    try {
      json c = testar_certificado(s);
      std::string validade = c.value("validade", std::string());
      // The certificate yields one item, and the order of the tests sets which: expiry hides a
      // CNPJ mismatch, and a mismatch hides a near expiry. With 30 days left the item is a
      // warning, with 31 it is ok.
      if (c.value("vencido", false))
        itens.push_back({{"titulo", titulo}, {"ok", false}, {"detalhe", "Vencido em " + validade + "."}, {"campo", "caminho_certificado"}});
      else if (!c.value("cnpj_confere", false))
        itens.push_back({{"titulo", titulo}, {"ok", false}, {"detalhe", "O CNPJ do certificado não é o mesmo da empresa."}, {"campo", "caminho_certificado"}});
      else if (c.contains("dias_para_vencer") && c["dias_para_vencer"].get<int64_t>() <= 30)
        itens.push_back({{"titulo", titulo}, {"ok", false},
                         {"detalhe", "Vence em " + std::to_string(c["dias_para_vencer"].get<int64_t>()) + " dia(s) — renove com antecedência."},
                         {"campo", "caminho_certificado"}});
      else
        itens.push_back({{"titulo", titulo}, {"ok", true}, {"detalhe", "Válido até " + validade + "."}});
    } catch (const FiscalIndisponivelError&) {
      // Sem a biblioteca não há como abrir o certificado: a falta dela já aparece no resumo.
    } catch (const FiscalError& falha) {
      // Sem senha ou senha errada: o campo a corrigir é a senha.
      itens.push_back({{"titulo", titulo}, {"ok", false}, {"detalhe", falha.what()}, {"campo", "senha_certificado"}});
    }
  }
  // A warning of near expiry has ok false, so it sets tem_erro just as an expired certificate
  // does.
  bool tem_erro = false;
  for (const auto& i : itens) tem_erro = tem_erro || !i.value("ok", true);
  return {{"itens", itens}, {"tem_erro", tem_erro}};
}

}  // namespace quelta::fiscal
