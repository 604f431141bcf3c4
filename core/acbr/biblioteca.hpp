// A ponte com as bibliotecas fiscais nativas (NF-e/NFC-e, NFS-e, impressora térmica, boletos):
// qual arquivo é de qual módulo, onde eles ficam, o resumo da instalação e a sessão de uso, que
// carrega e inicializa a biblioteca para uma operação, chama as funções com os tipos certos,
// recolhe as respostas em texto e finaliza ao sair.
//
//   acbr::BibliotecaAcbr nfe("nfe", "/dados/fiscal/acbrlib_nfe_55.ini", "", senha);
//   acbr::EmUso uso(nfe);                                  // abrir(); fechar() ao sair
//   std::string status = nfe.chamar_com_resposta("StatusServico");
//
// Uma sessão pertence à operação que a criou e nunca é compartilhada; sessões diferentes podem
// correr em threads diferentes ao mesmo tempo. Nada aqui abre banco de dados.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/comum/erros.hpp"
#include "plataforma/biblioteca_dinamica.hpp"

namespace quelta::acbr {

// Módulo ausente ou desconhecido, DLL que não carrega, sessão fechada, função inexistente.
class AcbrIndisponivelError : public FalhaExternaError {
 public:
  using FalhaExternaError::FalhaExternaError;
};

// A biblioteca respondeu com código de falha: "<metodo> falhou (código <n>)[: <mensagem>]".
class AcbrLibError : public FalhaExternaError {
 public:
  AcbrLibError(std::string metodo, int codigo, std::string mensagem);
  const std::string& metodo() const { return metodo_; }
  int codigo() const { return codigo_; }
  const std::string& mensagem() const { return mensagem_; }

 private:
  std::string metodo_;
  int codigo_;
  std::string mensagem_;
};

struct Modulo {
  std::string_view chave;
  std::string_view prefixo;
  std::string_view dll64;
  std::string_view dll32;
  std::string_view descricao;
};

// Ordem fixa: é a do resumo da instalação.
inline constexpr Modulo MODULOS[] = {
    {"nfe", "NFE", "ACBrNFe64.dll", "ACBrNFe32.dll", "NF-e e NFC-e (modelos 55 e 65)"},
    {"nfse", "NFSE", "ACBrNFSe64.dll", "ACBrNFSe32.dll", "NFS-e (nota de serviço)"},
    {"boleto", "Boleto", "ACBrBoleto64.dll", "ACBrBoleto32.dll", "Boletos e remessa CNAB"},
    {"posprinter", "POS", "ACBrPosPrinter64.dll", "ACBrPosPrinter32.dll", "Impressora térmica ESC/POS"},
};

inline constexpr int TAMANHO_BUFFER = 8192;
inline constexpr int TAMANHO_MAXIMO = 33554432;  // 32 MiB: resposta desse tamanho é recusada
inline constexpr int BITS_PROCESSO = sizeof(void*) == 8 ? 64 : 32;

// Como uma função devolve: só o código, texto que pode ser pedido de novo (leitura) ou texto
// de um pedido à autoridade, que não se repete só para buscar o resto da resposta.
enum class Resposta { Nenhuma, Leitura, Transmissao };

struct Funcao {
  std::string_view modulo;  // vazio: todas (as funções comuns)
  std::string_view nome;
  Resposta resposta;
};

// Tudo o que o programa chama nas bibliotecas, fora Inicializar e Finalizar.
inline constexpr Funcao FUNCOES[] = {
    {"", "UltimoRetorno", Resposta::Leitura},
    {"", "Versao", Resposta::Leitura},
    {"", "ConfigLer", Resposta::Nenhuma},
    {"", "ConfigGravar", Resposta::Nenhuma},
    {"", "ConfigLerValor", Resposta::Leitura},
    {"", "ConfigGravarValor", Resposta::Nenhuma},
    {"nfe", "StatusServico", Resposta::Leitura},
    {"nfe", "LimparLista", Resposta::Nenhuma},
    {"nfe", "CarregarINI", Resposta::Nenhuma},
    {"nfe", "Assinar", Resposta::Nenhuma},
    {"nfe", "Validar", Resposta::Nenhuma},
    {"nfe", "Enviar", Resposta::Transmissao},
    {"nfe", "Consultar", Resposta::Leitura},
    {"nfe", "Cancelar", Resposta::Transmissao},
    {"nfe", "CarregarXML", Resposta::Nenhuma},
    {"nfe", "ImprimirPDF", Resposta::Nenhuma},
    {"nfe", "ObterCertificados", Resposta::Leitura},
    {"nfse", "LimparLista", Resposta::Nenhuma},
    {"nfse", "CarregarINI", Resposta::Nenhuma},
    {"nfse", "Emitir", Resposta::Transmissao},
    {"nfse", "ConsultarNFSePorRps", Resposta::Leitura},
    {"nfse", "ConsultarSituacao", Resposta::Leitura},
    {"nfse", "Cancelar", Resposta::Transmissao},
    {"nfse", "CarregarXML", Resposta::Nenhuma},
    {"nfse", "ImprimirPDF", Resposta::Nenhuma},
    {"posprinter", "AcharPortas", Resposta::Leitura},
    {"posprinter", "Ativar", Resposta::Nenhuma},
    {"posprinter", "Imprimir", Resposta::Nenhuma},
    {"posprinter", "AbrirGaveta", Resposta::Nenhuma},
    {"posprinter", "Desativar", Resposta::Nenhuma},
};

// O módulo da chave; AcbrIndisponivelError "Módulo desconhecido: <chave>".
const Modulo& modulo(std::string_view chave);
// Pasta das DLLs: QUELTA_ACBR_DIR quando definida e não vazia, senão lib/acbr ao lado do executável.
std::filesystem::path diretorio_acbr();
// A DLL do módulo para a largura do processo, dentro da pasta.
std::filesystem::path caminho_dll(std::string_view chave);
bool disponivel(std::string_view chave);
// Resumo da instalação: diretorio, diretorio_existe, arquitetura, modulos[], completo, algum_presente.
nlohmann::json diagnostico();
// O resumo com, em cada módulo presente, a `versao` que a própria biblioteca informa (uma sessão
// curta sem configuração) ou o `erro` de quando ela não carrega ou não inicializa.
nlohmann::json diagnostico_com_versoes();

namespace detail {
std::filesystem::path caminho_dll(std::string_view chave, int bits);
nlohmann::json diagnostico(int bits);
// Acrescenta a pasta à frente do PATH quando ela ainda não está lá (comparada aparada e sem
// caixa). Devolve se acrescentou.
bool pasta_no_path(const std::filesystem::path& pasta);
}  // namespace detail

// Liga e desliga o gerador de despejos de falha do processo (quando o programa tem um). A
// biblioteca lança e trata exceções nativas internas a cada recusa; com o gerador ligado cada
// uma viraria um despejo. Sem gerador registrado, nada acontece.
void definir_gerador_despejo(std::function<void(bool ligado)> alternar);

// Um argumento de função: sim/não (byte), inteiro de 32 bits ou texto UTF-8; ausente vira "".
class Argumento {
 public:
  Argumento(bool v) : tipo_('b'), logico_(v) {}
  Argumento(int32_t v) : tipo_('i'), inteiro_(v) {}
  Argumento(const char* v) : tipo_('t'), texto_(v ? v : "") {}
  Argumento(std::string v) : tipo_('t'), texto_(std::move(v)) {}
  Argumento(std::string_view v) : tipo_('t'), texto_(v) {}
  Argumento(std::nullopt_t) : tipo_('t') {}
  char tipo() const { return tipo_; }
  bool logico() const { return logico_; }
  int32_t inteiro() const { return inteiro_; }
  const std::string& texto() const { return texto_; }

 private:
  char tipo_;
  bool logico_ = false;
  int32_t inteiro_ = 0;
  std::string texto_;
};

class BibliotecaAcbr {
 public:
  // Sessão fechada do módulo; chave desconhecida: AcbrIndisponivelError.
  explicit BibliotecaAcbr(std::string_view chave_modulo, std::string arquivo_config = "",
                          std::string chave_cripto = "", std::string senha_certificado = "");
  ~BibliotecaAcbr();
  BibliotecaAcbr(const BibliotecaAcbr&) = delete;
  BibliotecaAcbr& operator=(const BibliotecaAcbr&) = delete;

  // Carrega a DLL, inicializa com o arquivo de configuração e grava a senha do certificado.
  void abrir();
  // Finaliza e descarrega; fechar uma sessão fechada não faz nada.
  void fechar();
  bool aberta() const { return handle_ != nullptr; }
  const Modulo& modulo() const { return *modulo_; }

  // Função que responde só com o código; negativo: AcbrLibError com a mensagem da biblioteca.
  void chamar(std::string_view nome, const std::vector<Argumento>& argumentos = {});
  // Função que também preenche um buffer de texto; devolve a resposta inteira, aparada. A
  // biblioteca informa o tamanho da resposta sem o NUL; quando ele não cabe no buffer (também
  // quando é igual a ele), uma função de leitura é chamada de novo com o buffer do tamanho certo,
  // e a de um pedido à autoridade (Enviar, Cancelar, Emitir), que não se repete, tem a resposta
  // lida de UltimoRetorno, onde a biblioteca a deixa inteira.
  std::string chamar_com_resposta(std::string_view nome, const std::vector<Argumento>& argumentos = {});
  // Mensagem da biblioteca sobre a última chamada; vazia com a sessão fechada.
  std::string ultimo_retorno();

  std::string versao();
  void ler_config(const std::string& arquivo = "");
  void gravar_config(const std::string& arquivo = "");
  std::string ler_valor(const std::string& secao, const std::string& chave);
  void gravar_valor(const std::string& secao, const std::string& chave, const std::string& valor);

 private:
  void* funcao(std::string_view nome) const;
  std::string buscar_resposta(std::string_view nome, void* f, const std::vector<Argumento>& args,
                              Resposta tipo, int tamanho);

  const Modulo* modulo_;
  std::string arquivo_config_;
  std::string chave_cripto_;
  std::string senha_;
  plataforma::BibliotecaDinamica dll_;
  void* handle_ = nullptr;
  void* token_pasta_ = nullptr;
};

// Uso com escopo: abre ao entrar e fecha ao sair, também numa falha.
class EmUso {
 public:
  explicit EmUso(BibliotecaAcbr& b) : b_(b) { b_.abrir(); }
  ~EmUso() { b_.fechar(); }
  EmUso(const EmUso&) = delete;
  EmUso& operator=(const EmUso&) = delete;

 private:
  BibliotecaAcbr& b_;
};

}  // namespace quelta::acbr
